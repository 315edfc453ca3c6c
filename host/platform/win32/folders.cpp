/*
 * Finds the application's data folder and creates or deletes folder trees, with failures returned
 * as Error values naming the path at fault. Creation walks from the outermost folder inwards and
 * deletion works from the deepest entries outwards, since a folder needs its parent to exist and
 * must be empty to go. Both accept work already done, so they can be repeated.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::string appDataDir() {
  auto local = getEnv("LOCALAPPDATA");
  // An unset or empty LOCALAPPDATA falls back to the current folder.
  return joinPath(local && !local->empty() ? *local : std::string("."), "Corvane");
}

Error makeDirs(const std::string& path) {
  // Each separator ends a prefix to create: "C:\a\b" skips "C:", then makes "C:\a" and "C:\a\b".
  // Starting at 1 avoids an empty prefix for a leading slash.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '\\' && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (part.size() == 2 && part[1] == ':') continue;  // a drive letter alone
    if (!CreateDirectoryW(win32::toWide(part).c_str(), nullptr)) {
      DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return win32::osError("mkdir " + part, code);
    }
  }
  return Error();
}

Error removeTree(const std::string& path) {
  std::wstring wide = win32::systemPath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    // A path that is already gone counts as removed.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Error() : win32::osError("stat " + path, code);
  }
  // Windows refuses to delete read-only entries. A failure here goes unchecked because the removal
  // below would report it.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A junction or folder link is removed as the link itself; its target stays.
  if (isDir && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Names are gathered first so that the search handle is closed before anything is deleted; an
    // open one can keep the folder from going away.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    for (const auto& name : names)
      if (Error err = removeTree(joinPath(path, win32::toUtf8(name)))) return err;
  }
  // A folder link still carries the directory bit, so it too needs RemoveDirectoryW.
  BOOL removed = isDir ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (!removed) return win32::osError("remove " + path, GetLastError());
  return Error();
}

}  // namespace host::platform
