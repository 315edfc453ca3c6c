/*
 * Windows helpers for message boxes, the elevation check, detached starts and work on folders.
 * Strings come in as UTF-8 and are widened just before the system calls. Removing a tree is split
 * in two: removeTreeNoLinks deals with the top folder and removeEntries recurses through the
 * contents, and both remove a link itself rather than enter it. File identity is compared through
 * opened handles, not through path text.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/app_process.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

using win32::toUtf8;
using win32::toWide;

namespace {

// The hook callback has no parameter for caller data, so the handle is kept here; one per thread
// matches a hook that is installed for the calling thread only.
thread_local HHOOK boxHook = nullptr;

// Puts the box on top as it activates: a box without an owner does not always honour MB_TOPMOST alone.
LRESULT CALLBACK boxOnTop(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE)
    SetWindowPos(reinterpret_cast<HWND>(wp), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return CallNextHookEx(boxHook, code, wp, lp);
}

}  // namespace

int msgBox(const std::string& caption, const std::string& text, unsigned flags) {
  // The hook covers just the blocking MessageBoxW call. If it cannot be installed the box still
  // appears, relying on the flags alone.
  boxHook = SetWindowsHookExW(WH_CBT, boxOnTop, nullptr, GetCurrentThreadId());
  int answer = MessageBoxW(nullptr, toWide(text).c_str(), toWide(caption).c_str(), flags | MB_TOPMOST | MB_SETFOREGROUND);
  if (boxHook) UnhookWindowsHookEx(boxHook);
  boxHook = nullptr;
  return answer;
}

bool isElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // A token that cannot be queried counts as not elevated.
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

Error startDetached(const DetachedSpec& cmd) {
  // A raw command line replaces the built one completely, while cmd.program is still passed
  // separately and decides which file runs. CreateProcessW may write into the command line, so it
  // needs this modifiable buffer.
  std::wstring commandLine =
      toWide(cmd.rawCommandLine.empty() ? windowsCommandLine(cmd.program, cmd.args) : cmd.rawCommandLine);
  std::wstring program = toWide(cmd.program), workDir = toWide(cmd.workDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (cmd.hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  // FALSE keeps our inheritable handles out of the child. The null environment gives it ours, and
  // an empty workDir gives it our current folder.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, cmd.creationFlags, nullptr,
                      workDir.empty() ? nullptr : workDir.c_str(), &si, &pi))
    return win32::osError("start " + cmd.program, GetLastError());
  // Closing these handles does not end the child; it only gives up our hold on it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return Error();
}

namespace {

// Volume serial number and file index together identify a file however its path is spelled. ok
// stays false when they could not be read, so two failed lookups do not pass for the same file.
struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool ok = false;
};

FileId fileId(const std::string& path) {
  // Backup semantics let a folder be opened too; no share mode is denied to the file's users.
  HANDLE h = CreateFileW(toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileId id;
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) {
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
  }
  CloseHandle(h);
  return id;
}

// Empties a folder but leaves the folder itself to the caller. A failure does not stop the walk:
// the remaining entries are still tried and the first error is returned. A folder that cannot be
// listed gives no error here; the caller's attempt to remove it reports the trouble.
Error removeEntries(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return Error();
  Error first;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring full = dir + L"\\" + name;
    const bool isDir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool isLink = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    // Windows refuses to delete a read-only file, so the attribute is cleared first.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(full.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    bool ok;
    if (isDir && isLink) {
      ok = RemoveDirectoryW(full.c_str());  // the junction itself, not what it points at
    } else if (isDir) {
      Error inner = removeEntries(full);
      if (inner && !first) first = inner;
      // Works only once the recursion has emptied the folder.
      ok = RemoveDirectoryW(full.c_str());
    } else {
      ok = DeleteFileW(full.c_str());
    }
    if (!ok && !first) first = win32::osError("remove " + toUtf8(full), GetLastError());
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return first;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  FileId x = fileId(a), y = fileId(b);
  return x.ok && y.ok && x.volume == y.volume && x.high == y.high && x.low == y.low;
}

Error removeTreeNoLinks(const std::string& path) {
  std::wstring wpath = toWide(path);
  DWORD attrs = GetFileAttributesW(wpath.c_str());
  // A path whose attributes cannot be read, such as a missing one, counts as already removed.
  if (attrs == INVALID_FILE_ATTRIBUTES) return Error();
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!RemoveDirectoryW(wpath.c_str())) return win32::osError("remove " + path, GetLastError());
    return Error();
  }
  Error err = removeEntries(wpath);
  // An error from the contents is kept over this one, which would often only say that the folder
  // is not empty.
  if (!RemoveDirectoryW(wpath.c_str()) && !err) err = win32::osError("remove " + path, GetLastError());
  return err;
}

std::string absolutePath(const std::string& path) {
  std::wstring wpath = toWide(path);
  // With no buffer the call returns the size needed including the terminating null; the second
  // call returns the length without it. For "C:\a" that is 5, then 4, hence the resize.
  DWORD n = GetFullPathNameW(wpath.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(wpath.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return toUtf8(out);
}

}  // namespace host::platform
