/*
 * Ends the processes that run one particular executable file, leaving out the calling process. The
 * snapshot's file names give a cheap first filter; the full image path of the opened process then
 * decides. Processes are first all told to end and only then waited for, so they shut down side by
 * side. The result counts successful terminations, even where the wait ran out.
 */
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/owned_handle.h"
#include "platform/win32/utf16.h"

namespace host::platform {

namespace {

using win32::OwnedHandle;

// Compares ignoring case but without language rules, much as Windows treats file names.
bool sameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The path in the form the system reports a process's image in: absolute, long names.
std::wstring imageForm(const std::string& path) {
  std::wstring wide = win32::toWide(path);
  std::vector<wchar_t> full(32768);
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return wide;
  // Expands short names such as PROGRA~1. This needs the file to exist, so on failure the absolute
  // path is used as it is.
  std::vector<wchar_t> longer(32768);
  DWORD m = GetLongPathNameW(full.data(), longer.data(), static_cast<DWORD>(longer.size()));
  if (m == 0 || m >= longer.size()) return std::wstring(full.data(), n);
  return std::wstring(longer.data(), m);
}

std::wstring imageOf(HANDLE process) {
  std::vector<wchar_t> buf(32768);
  DWORD size = static_cast<DWORD>(buf.size());
  if (!QueryFullProcessImageNameW(process, 0, buf.data(), &size)) return {};
  return std::wstring(buf.data(), size);
}

}  // namespace

int killExeAt(const std::string& name, const std::string& path) {
  const std::wstring target = imageForm(path);
  const std::wstring image = win32::toWide(name) + L".exe";
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  const DWORD self = GetCurrentProcessId();
  std::vector<OwnedHandle> ended;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || !sameText(entry.szExeFile, image)) continue;
    // The handle pins the process, so the image checked is the one ended.
    OwnedHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                    entry.th32ProcessID));
    if (!process || !sameText(imageOf(process.get()), target)) continue;
    // TerminateProcess returns before the process is gone, so the handle is kept to wait on.
    if (TerminateProcess(process.get(), 1)) ended.push_back(std::move(process));
  }
  // The five seconds are shared: if the first process takes three, two are left for all the
  // others. Once the deadline has passed the timeout is 0, which only polls and keeps the unsigned
  // subtraction from wrapping.
  const ULONGLONG deadline = GetTickCount64() + 5000;
  for (const auto& process : ended) {
    ULONGLONG now = GetTickCount64();
    WaitForSingleObject(process.get(), now < deadline ? static_cast<DWORD>(deadline - now) : 0);
  }
  return static_cast<int>(ended.size());
}

}  // namespace host::platform
