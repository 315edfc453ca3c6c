/*
 * Finds the temporary folder, creates uniquely named files in it, and opens, checks, removes and
 * renames files by UTF-8 path. A temporary file is returned closed and by path, so deleting it is
 * up to the caller.
 */
#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  // The folder arrives with a trailing backslash, which is dropped. Three characters are always
  // kept, as "C:" without its backslash would mean the drive's current folder.
  std::wstring dir(buf, n);
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  return win32::toUtf8(dir);
}

Result<std::string> createTempFile(const std::string& prefix, const std::string& suffix) {
  static std::atomic<unsigned> counter{0};
  std::string dir = tempDir();
  LARGE_INTEGER now{};
  for (int attempt = 0; attempt < 100; ++attempt) {
    QueryPerformanceCounter(&now);
    // The counter separates threads that read the same clock value, and the process id separates
    // processes. Only 32 bits are printed, so the upper half, where the id sits, is folded into
    // the lower.
    unsigned long long mix = static_cast<unsigned long long>(now.QuadPart) * 2654435761u ^
                             (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ ++counter;
    char random[17];
    std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(mix ^ (mix >> 32)));
    std::string path = joinPath(dir, prefix + random + suffix);
    // CREATE_NEW fails when the name exists, so the file is ours alone.
    HANDLE h = CreateFileW(win32::toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return {path, Error()};
    }
    DWORD code = GetLastError();
    // Only a name clash is worth another try; something like a missing folder would fail each
    // time.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return fail<std::string>(win32::osError("create temporary file", code));
    }
  }
  return fail<std::string>(Error("create temporary file: no free name"));
}

std::FILE* openFile(const std::string& path, const char* mode) {
  // The stream keeps owning the handle taken from it below, so that handle must not be closed
  // separately.
  std::FILE* f = _wfopen(win32::toWide(path).c_str(), win32::toWide(mode).c_str());
  // Not inheritable, so an open log file never reaches a child.
  if (f) SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), HANDLE_FLAG_INHERIT, 0);
  return f;
}

bool fileExists(const std::string& path) {
  // Folders count too, and a path whose attributes cannot be read counts as missing.
  return GetFileAttributesW(win32::toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Error removeFile(const std::string& path) {
  if (!DeleteFileW(win32::systemPath(path).c_str())) return win32::osError("remove " + path, GetLastError());
  return Error();
}

Error renameFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
  if (!MoveFileExW(win32::systemPath(from).c_str(), win32::systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return win32::osError("rename " + from, GetLastError());
  return Error();
}

Error markExecutable(const std::string&) { return Error(); }

}  // namespace host::platform
