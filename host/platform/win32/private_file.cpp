#include "platform/private_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/os_error.h"
#include "platform/win32/owned_handle.h"

namespace host::platform {

namespace {

// A security descriptor whose DACL grants full access to the process user only and inherits nothing from the
// folder (protected), so the file is the user's alone from its creation on.
class OwnerOnly {
 public:
  Error init() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return win32::osError("open token", GetLastError());
    win32::OwnedHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    user_.resize(size);
    if (!GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size))
      return win32::osError("read token user", GetLastError());
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.resize(aclSize);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return win32::osError("build owner-only permissions", GetLastError());
    attrs_.nLength = sizeof attrs_;
    attrs_.lpSecurityDescriptor = &sd_;
    attrs_.bInheritHandle = FALSE;
    return {};
  }
  SECURITY_ATTRIBUTES* attributes() { return &attrs_; }
  SECURITY_DESCRIPTOR* descriptor() { return &sd_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES attrs_{};
};

Error writeAll(HANDLE h, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    // Chunks of at most 1 GiB keep the count within a DWORD; 2.5 GiB takes at least three writes.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return win32::osError("write " + path, GetLastError());
    data.remove_prefix(written);
  }
  return {};
}

}  // namespace

// The old file stays intact until the rename, so a failed write leaves it as it was. The temporary
// file is made in the same folder because this rename does not cross volumes.
Error replacePrivateFile(const std::string& path, std::string_view data) {
  OwnerOnly perms;
  if (Error err = perms.init()) return err;
  std::string temp;
  win32::OwnedHandle file;
  for (unsigned attempt = 0; !file && attempt < 100; ++attempt) {
    // Process id, tick count and attempt number keep names apart: process 42 at tick 1000 starts
    // with ".tmp42-1000".
    temp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64() + attempt);
    // CREATE_NEW refuses a name in use, so data never lands in an existing file with other
    // permissions. Only that refusal leads to another attempt.
    file = win32::OwnedHandle(CreateFileW(win32::systemPath(temp).c_str(), GENERIC_WRITE, 0, perms.attributes(),
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_FILE_EXISTS) return win32::osError("create " + temp, GetLastError());
  }
  if (!file) return Error("create " + path + ": no free temporary name");
  Error err = writeAll(file.get(), data, temp);
  // The data is flushed before the rename, so that the final name does not come to stand for
  // contents not yet on disk.
  if (!err && !FlushFileBuffers(file.get())) err = win32::osError("flush " + temp, GetLastError());
  // The handle was opened without sharing, so it must be closed before the file can be renamed or
  // deleted.
  file.reset();
  // A rename keeps the new file's own DACL.
  if (!err && !MoveFileExW(win32::systemPath(temp).c_str(), win32::systemPath(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    err = win32::osError("rename " + temp, GetLastError());
  if (err) DeleteFileW(win32::systemPath(temp).c_str());
  return err;
}

// Returns null on any failure, including a mode that does not begin with r, w or a. The caller
// closes the stream with fclose, which also closes the handle beneath it.
std::FILE* openPrivateFile(const std::string& path, const char* mode) {
  bool plus = std::strchr(mode, '+') != nullptr;
  DWORD access = 0, disposition = 0;
  int crtFlags = _O_BINARY;
  switch (mode[0]) {
    case 'r':
      access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      disposition = OPEN_EXISTING;
      crtFlags |= plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      disposition = CREATE_ALWAYS;
      crtFlags |= plus ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      // Append access without general write access makes the system put each write at the current
      // end of the file, even when others are appending. SYNCHRONIZE is named because synchronous
      // I/O needs it and FILE_APPEND_DATA alone does not include it.
      access = FILE_APPEND_DATA | SYNCHRONIZE | (plus ? GENERIC_READ : 0);
      disposition = OPEN_ALWAYS;
      crtFlags |= _O_APPEND | (plus ? _O_RDWR : _O_WRONLY);
      break;
    default:
      return nullptr;
  }
  OwnerOnly perms;
  if (perms.init()) return nullptr;
  // The security attributes apply only when the file is created; an existing file keeps its own.
  HANDLE h = CreateFileW(win32::systemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         perms.attributes(), disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!win32::OwnedHandle::valid(h)) return nullptr;
  // On success the descriptor owns the handle, and later the stream owns the descriptor. Each
  // failure path therefore closes just the outermost owner; closing h after _close would close it
  // twice.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, mode);
  if (!f) _close(fd);
  return f;
}

Error restrictToOwner(const std::string& path) {
  OwnerOnly owner;
  if (Error err = owner.init()) return err;
  if (!SetFileSecurityW(win32::systemPath(path).c_str(), DACL_SECURITY_INFORMATION, owner.descriptor()))
    return win32::osError("restrict " + path, GetLastError());
  return {};
}

}  // namespace host::platform
