/*
 * Blocking reads and writes on one end of an anonymous pipe, plus the creation of such pipes. The
 * handle sits in an atomic that close() swaps to null, after which read and write return an error
 * instead of using a stale handle.
 */
#include "platform/win32/handle_pipe.h"

#include <algorithm>
#include <climits>

#include "platform/win32/os_error.h"

namespace host::platform::win32 {

// May return fewer bytes than asked for; 0 without an error tells the caller that the stream has
// ended.
Result<size_t> HandlePipeEnd::read(char* buf, size_t n) {
  HANDLE h = h_.load();
  if (!h) return fail<size_t>(Error("read: pipe closed"));
  DWORD got = 0;
  // ReadFile takes a 32-bit count. Without the clamp a request of 4294967296 bytes would be cut to
  // 0 and look like the end of the stream.
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, UINT_MAX));
  if (!ReadFile(h, buf, want, &got, nullptr)) {
    DWORD code = GetLastError();
    // The writer (the child and all its inheritors) has gone: the end of the stream.
    if (code == ERROR_BROKEN_PIPE) return {0, Error()};
    return fail<size_t>(osError("read", code));
  }
  return {got, Error()};
}

Error HandlePipeEnd::write(std::string_view data) {
  HANDLE h = h_.load();
  if (!h) return Error("write: pipe closed");
  // WriteFile may take only part of the data, so the rest is offered again until nothing is left.
  // An error can therefore follow a partial write.
  while (!data.empty()) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), UINT_MAX));
    if (!WriteFile(h, data.data(), want, &put, nullptr)) return osError("write", GetLastError());
    data.remove_prefix(put);
  }
  return Error();
}

void HandlePipeEnd::close() {
  // The exchange lets one caller alone obtain the handle, so an explicit close followed by the
  // destructor closes it once.
  HANDLE h = h_.exchange(nullptr);
  if (h) CloseHandle(h);
}

Result<PipeHandles> makePipe() {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  // Null security attributes make both ends non-inheritable; size 0 asks for the default buffer.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return fail<PipeHandles>(osError("pipe", GetLastError()));
  return {PipeHandles{OwnedHandle(readEnd), OwnedHandle(writeEnd)}, Error()};
}

}  // namespace host::platform::win32
