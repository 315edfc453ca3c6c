/*
 * Queries, lists, opens and creates files through Win32 handles. Paths pass through systemPath
 * first, and openHandle gives every handle the same sharing and inheritance rules. An opened
 * file's handle then belongs to a HandleFile, which closes it at the latest when destroyed.
 * Querying and listing both fill their details through infoFrom, but a query follows a link while
 * a listing describes the entry itself.
 */
#include <windows.h>

#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

namespace {

using win32::systemPath;

// 100 ns steps since 1970 (0 before it).
std::uint64_t unixTicks(const FILETIME& ft) {
  // Built from its halves because a FILETIME need not be aligned for a 64-bit read. The check
  // below keeps dates before 1970 from wrapping to huge values.
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  constexpr std::uint64_t kEpochDiff = 116444736000000000ULL;  // 1601 to 1970 in 100 ns steps
  return t.QuadPart < kEpochDiff ? 0 : t.QuadPart - kEpochDiff;
}

PathInfo infoFrom(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
  PathInfo info;
  info.isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Attributes alone cannot rule out every non-file; statPath narrows this further by handle type.
  info.isRegular = !info.isDir && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  // Widened before the shift, or the high half would be lost: high 1 and low 0 make 4294967296
  // bytes.
  info.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  // 15,000,000 steps give 1 whole second here and 1,500,000,000 ns below.
  info.modified = static_cast<std::int64_t>(unixTicks(written) / 10000000ULL);
  info.modifiedNs = static_cast<std::int64_t>(unixTicks(written) * 100);
  return info;
}

// Sole owner of its handle. Calling close directly is the way to see a closing error, since the
// destructor drops it.
class HandleFile final : public File {
 public:
  explicit HandleFile(HANDLE h) : h_(h) {}
  ~HandleFile() override { close(); }

  Result<size_t> read(char* buf, size_t n) override {
    // The system call takes a 32-bit count. A plain cast would turn a 4 GiB request into 0, which
    // looks like the end of the file, so at most 1 GiB is read at once. A short read is normal,
    // and 0 bytes without an error marks the end.
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(h_, buf, want, &got, nullptr)) return fail<size_t>(win32::osError("read", GetLastError()));
    return {got, {}};
  }

  Error write(std::string_view data) override {
    // Repeats until all is written, dropping what each call took: 2.5 GiB goes out as 1, 1 and
    // 0.5. An error can leave earlier parts in the file.
    while (!data.empty()) {
      DWORD want = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
      DWORD put = 0;
      if (!WriteFile(h_, data.data(), want, &put, nullptr)) return win32::osError("write", GetLastError());
      data.remove_prefix(put);
    }
    return {};
  }

  Error seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return win32::osError("seek", GetLastError());
    return {};
  }

  Error close() override {
    if (h_ == INVALID_HANDLE_VALUE) return {};
    HANDLE h = h_;
    // Cleared before closing, so a second close or the destructor cannot close a handle value the
    // system has since reused.
    h_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return win32::osError("close", GetLastError());
    return {};
  }

 private:
  HANDLE h_;
};

// Full sharing lets others read, write, rename or delete the file while it is open here. An access
// of 0 is enough to read attributes.
HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  // Not inheritable (null security attributes): an open file never reaches a child.
  return CreateFileW(systemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, flags, nullptr);
}

}  // namespace

std::string homeDir() { return getEnv("USERPROFILE").value_or(""); }

Result<PathInfo> statPath(const std::string& path) {
  // Opening the path (folders need backup semantics) follows links to what they name.
  HANDLE h = openHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return fail<PathInfo>(win32::osError("stat " + path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION fi;
  BOOL ok = GetFileInformationByHandle(h, &fi);
  DWORD type = GetFileType(h);
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) return fail<PathInfo>(win32::osError("stat " + path, code));
  PathInfo info = infoFrom(fi.dwFileAttributes, fi.nFileSizeHigh, fi.nFileSizeLow, fi.ftLastWriteTime);
  // Names such as NUL open successfully but are not files on disk.
  if (type != FILE_TYPE_DISK) info.isRegular = false;
  return {info, {}};
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  std::wstring pattern = systemPath(path);
  // A drive root already ends in a separator; other paths usually need one before the wildcard.
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  // A missing folder gives ERROR_PATH_NOT_FOUND and so remains an error. Folders other than a root
  // contain at least ".", which is why "file not found" can be read as empty.
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {{}, {}};  // an empty drive root
    return fail<std::vector<DirEntry>>(win32::osError("open folder " + path, code));
  }
  std::vector<DirEntry> entries;
  do {
    std::string name = win32::toUtf8(fd.cFileName);
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    // The search already delivers these details, so no entry has to be opened.
    entry.info = infoFrom(fd.dwFileAttributes, fd.nFileSizeHigh, fd.nFileSizeLow, fd.ftLastWriteTime);
    entry.infoOk = true;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return {std::move(entries), {}};
}

Result<std::unique_ptr<File>> openForRead(const std::string& path) {
  HANDLE h = openHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return fail<std::unique_ptr<File>>(win32::osError("open " + path, GetLastError()));
  return {std::make_unique<HandleFile>(h), {}};
}

Result<std::unique_ptr<File>> openForWrite(const std::string& path) {
  // CREATE_ALWAYS empties an existing file on opening, before anything is written.
  HANDLE h = openHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return fail<std::unique_ptr<File>>(win32::osError("open " + path, GetLastError()));
  return {std::make_unique<HandleFile>(h), {}};
}

NewFile createNewFile(const std::string& path) {
  NewFile out;
  // CREATE_NEW checks and creates in one step, so of two callers racing for a name only one
  // succeeds. On failure err is set whether or not the name was taken; exists tells the two cases
  // apart.
  HANDLE h = openHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved now, because the attribute lookup below can overwrite the last error.
    DWORD code = GetLastError();
    // A folder of that name gives "access denied" rather than "exists".
    out.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
                 (code == ERROR_ACCESS_DENIED && GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES);
    out.err = win32::osError("create " + path, code);
    return out;
  }
  out.file = std::make_unique<HandleFile>(h);
  return out;
}

}  // namespace host::platform
