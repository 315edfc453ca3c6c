# Header and library locations. On Linux the Debian packages are used directly; the mingw-w64 build takes only
# the header-only libraries from the same packages through a folder of links, so no Linux library leaks in.
find_package(Threads REQUIRED)

if(WIN32)
  set(CORVANE_WINSYS ${CMAKE_BINARY_DIR}/winsys)
  file(MAKE_DIRECTORY ${CORVANE_WINSYS})
  foreach(dir boost nlohmann fmt stb)
    if(NOT EXISTS ${CORVANE_WINSYS}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${CORVANE_WINSYS}/${dir} SYMBOLIC)
    endif()
  endforeach()
  add_library(corvane_deps INTERFACE)
  target_include_directories(corvane_deps SYSTEM INTERFACE ${CORVANE_WINSYS})
  target_compile_definitions(corvane_deps INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
    FMT_HEADER_ONLY UNICODE _UNICODE BOOST_ASIO_NO_DEPRECATED)
  target_link_libraries(corvane_deps INTERFACE ws2_32 mswsock Threads::Threads)
  add_link_options(-static)

  # zlib from libz-mingw-w64-dev, the static library (the program is one file).
  find_library(CORVANE_ZLIB_STATIC NAMES libz.a REQUIRED)
  add_library(ZLIB::ZLIB INTERFACE IMPORTED)
  target_link_libraries(ZLIB::ZLIB INTERFACE ${CORVANE_ZLIB_STATIC})
  # RE2 cross-built once from Debian's source package into the build tree.
  set(CORVANE_RE2 ${CMAKE_BINARY_DIR}/re2)
  if(NOT EXISTS ${CORVANE_RE2}/lib/libre2.a)
    message(STATUS "Cross-building RE2 into ${CORVANE_RE2}")
    execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-re2-windows.sh ${CORVANE_RE2}
                    RESULT_VARIABLE re2_result)
    if(NOT re2_result EQUAL 0)
      message(FATAL_ERROR "RE2 cross-build failed")
    endif()
  endif()
  add_library(corvane_re2 INTERFACE)
  target_include_directories(corvane_re2 SYSTEM INTERFACE ${CORVANE_RE2}/include)
  target_link_libraries(corvane_re2 INTERFACE ${CORVANE_RE2}/lib/libre2.a)
  # The WebRTC stack's libraries (mbedTLS, libsrtp2, usrsctp), cross-built the same way. mbedTLS's entropy
  # reads CryptGenRandom (advapi32); usrsctp finds the local addresses through iphlpapi.
  set(CORVANE_RTCLIBS ${CMAKE_BINARY_DIR}/rtclibs)
  set(CORVANE_RTCLIBS_FILES libmbedtls.a libmbedx509.a libmbedcrypto.a libsrtp2.a libusrsctp.a)
  foreach(lib ${CORVANE_RTCLIBS_FILES})
    if(NOT EXISTS ${CORVANE_RTCLIBS}/lib/${lib})
      message(STATUS "Cross-building mbedTLS, libsrtp2 and usrsctp into ${CORVANE_RTCLIBS}")
      execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-rtclibs-windows.sh ${CORVANE_RTCLIBS}
                      RESULT_VARIABLE rtclibs_result)
      if(NOT rtclibs_result EQUAL 0)
        message(FATAL_ERROR "mbedTLS/libsrtp2/usrsctp cross-build failed")
      endif()
      break()
    endif()
  endforeach()
  add_library(corvane_rtc_libs INTERFACE)
  target_include_directories(corvane_rtc_libs SYSTEM INTERFACE ${CORVANE_RTCLIBS}/include)
  list(TRANSFORM CORVANE_RTCLIBS_FILES PREPEND ${CORVANE_RTCLIBS}/lib/)
  target_link_libraries(corvane_rtc_libs INTERFACE ${CORVANE_RTCLIBS_FILES} iphlpapi advapi32 ws2_32)
  # Without it usrsctp.h defines uint8_t and its kin as macros on mingw-w64, breaking std::uint8_t after it.
  # (Compilers only: the resource compiler's shell would take the brackets for redirections.)
  target_compile_definitions(corvane_rtc_libs INTERFACE
                             "$<$<COMPILE_LANGUAGE:C,CXX>:SCTP_STDINT_INCLUDE=<stdint.h$<ANGLE-R>>")
  set(CORVANE_RTC_LIBS ON)
else()
  find_package(fmt REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  add_library(corvane_deps INTERFACE)
  target_link_libraries(corvane_deps INTERFACE fmt::fmt nlohmann_json::nlohmann_json Boost::boost Threads::Threads)
  target_compile_definitions(corvane_deps INTERFACE BOOST_ASIO_NO_DEPRECATED)

  find_package(OpenSSL 3 REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  add_library(corvane_re2 INTERFACE)
  target_link_libraries(corvane_re2 INTERFACE PkgConfig::RE2)

  # The WebRTC stack's libraries: mbedTLS for DTLS (no pkg-config file in Debian's 2.28), libsrtp2, usrsctp.
  find_library(CORVANE_MBEDTLS mbedtls REQUIRED)
  find_library(CORVANE_MBEDX509 mbedx509 REQUIRED)
  find_library(CORVANE_MBEDCRYPTO mbedcrypto REQUIRED)
  pkg_check_modules(SRTP2 REQUIRED IMPORTED_TARGET libsrtp2)
  pkg_check_modules(USRSCTP REQUIRED IMPORTED_TARGET usrsctp)
  add_library(corvane_rtc_libs INTERFACE)
  target_link_libraries(corvane_rtc_libs INTERFACE ${CORVANE_MBEDTLS} ${CORVANE_MBEDX509} ${CORVANE_MBEDCRYPTO}
                        PkgConfig::SRTP2 PkgConfig::USRSCTP)
  set(CORVANE_RTC_LIBS ON)
endif()
