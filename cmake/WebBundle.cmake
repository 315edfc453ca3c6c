# The phone's web client (web/), carried inside the host and the relay: every file but web/README.md becomes a
# byte array in one C++ source generated at build time, with its path relative to web/ and its strong ETag
# (the SHA-256 of its bytes, quoted). Plain arrays build alike for Linux and for the mingw cross-build.
#
# Included, it globs web/ (CONFIGURE_DEPENDS: a file added or removed re-runs the configure step at build
# time), keeps the list in the build folder (rewritten only when it changed, so a removal regenerates too) and
# sets CORVANE_WEB_BUNDLE_SOURCE, the generated file, made by this same file run as a script:
#   cmake -DWEB_DIR=<web> -DLIST=<list file> -DOUT=<source> -P WebBundle.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${LIST} names)
  set(arrays "")
  set(entries "")
  set(i 0)
  foreach(name IN LISTS names)
    set(path ${WEB_DIR}/${name})
    file(SIZE ${path} size)
    file(SHA256 ${path} digest)
    file(READ ${path} hex HEX)
    # 32 bytes a line, each as 0xNN.
    string(REPEAT "[0-9a-f]" 64 line)
    string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    if(size EQUAL 0)
      set(bytes "0")  # a C++ array is never empty; the entry's size says 0
    endif()
    string(REPLACE "\\" "\\\\" literal "${name}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    string(APPEND arrays "// ${literal}\nconst unsigned char file${i}[] = {\n${bytes}\n};\n")
    string(APPEND entries "    {\"${literal}\", file${i}, ${size}, \"\\\"${digest}\\\"\"},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  if(i EQUAL 0)
    set(table "std::span<const BundledFile> bundledFiles() { return {}; }\n")
  else()
    set(table "const BundledFile files[] = {\n${entries}};\n\n}  // namespace\n\n"
              "std::span<const BundledFile> bundledFiles() { return files; }\n")
    string(PREPEND arrays "namespace {\n\n")
  endif()
  file(WRITE ${OUT}.new "// Made by cmake/WebBundle.cmake from web/ at build time.\n"
                        "#include \"webapp/bundled_files.h\"\n\nnamespace host::webapp {\n\n"
                        "${arrays}\n${table}\n}  // namespace host::webapp\n")
  # Unchanged bytes keep the old file, so nothing that uses it builds again.
  file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.new)
  return()
endif()

set(CORVANE_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(web_bundle_out ${CMAKE_BINARY_DIR}/webapp)
file(MAKE_DIRECTORY ${web_bundle_out})
file(GLOB_RECURSE web_names CONFIGURE_DEPENDS RELATIVE ${CORVANE_WEB_DIR} ${CORVANE_WEB_DIR}/*)
list(REMOVE_ITEM web_names README.md)
# Hidden files and backups are an editor's (swap files, lock files), not the client's.
list(FILTER web_names EXCLUDE REGEX "(^|/)\\.|~$")
list(SORT web_names)

string(JOIN "\n" web_list ${web_names})
set(web_list_file ${web_bundle_out}/web_files.txt)
set(web_list_before "")
if(EXISTS ${web_list_file})
  file(READ ${web_list_file} web_list_before)
endif()
if(NOT web_list_before STREQUAL "${web_list}\n")
  file(WRITE ${web_list_file} "${web_list}\n")
endif()

list(TRANSFORM web_names PREPEND ${CORVANE_WEB_DIR}/ OUTPUT_VARIABLE web_files)
set(CORVANE_WEB_BUNDLE_SOURCE ${web_bundle_out}/web_bundle_data.cpp)
add_custom_command(
  OUTPUT ${CORVANE_WEB_BUNDLE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${CORVANE_WEB_DIR} -DLIST=${web_list_file} -DOUT=${CORVANE_WEB_BUNDLE_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${web_files} ${web_list_file} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Carrying the phone's web client (web/)"
  VERBATIM)
