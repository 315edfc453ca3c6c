/*
 * Checks that replacePrivateFile and openPrivateFile create files only their owner can use, and
 * that failed calls leave nothing behind. Each test works in its own temporary folder. The access
 * check has two forms: POSIX systems compare the mode bits, while Windows inspects the file's
 * access list and skips where Wine does not report it faithfully. The remaining tests are common
 * to both and look at file contents and at the names left in the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

#include "platform/private_file.h"
#include "platform/system.h"
#include "support/test_folder.h"
#include "under_wine.h"

namespace host::platform {
namespace {

namespace fs = std::filesystem;

// Lists direct entries only, in no fixed order, so the callers compare it with folders that should
// hold a single name.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(fs::u8path(folder))) names.push_back(e.path().filename().string());
  return names;
}

#ifndef _WIN32
// The mask drops the file type bits, leaving the nine permission bits to compare with values such
// as 0600.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// The permissions come from the creation itself, not from a umask that happens to be strict.
class OpenUmask {
 public:
  // umask returns the previous mask while setting the new one, so the destructor can restore it.
  // The mask belongs to the whole process and would otherwise leak into later tests.
  OpenUmask() : old_(::umask(0)) {}
  ~OpenUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFile, ReplacedAndCreatedFilesAreTheOwnersAloneWhateverTheUmask) {
  OpenUmask umask0;
  test::TempFolder dir;
  std::string conf = joinPath(dir.path(), "relay.json");
  writeFile(conf, "old");
  ::chmod(conf.c_str(), 0644);
  // The old file was readable by all with 0644; the 0600 below shows that its mode is not carried
  // over to the replacement. A true result means an error, hence ASSERT_FALSE.
  ASSERT_FALSE(replacePrivateFile(conf, "new content"));
  EXPECT_EQ(readFile(conf).value, "new content");
  EXPECT_EQ(modeOf(conf), 0600u);

  std::string log = joinPath(dir.path(), "access.log");
  std::FILE* f = openPrivateFile(log, "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("one\n", f);
  std::fclose(f);
  EXPECT_EQ(modeOf(log), 0600u);
  // The second open finds the file present and must append, which the two lines read back below
  // prove.
  f = openPrivateFile(log, "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(readFile(log).value, "one\ntwo\n");

  // An existing file keeps what its owner gave it.
  std::string shared = joinPath(dir.path(), "shared.log");
  writeFile(shared, "a\n");
  ::chmod(shared.c_str(), 0640);
  f = openPrivateFile(shared, "ab");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(modeOf(shared), 0640u);
}
#else
// The DACL of path: protected, and exactly one ACE that allows the process user.
void expectOwnerOnly(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring wide = fs::u8path(path).wstring();
  // The returned dacl points into the memory of sd, as does the entry fetched from it later, so sd
  // may be freed only after the last use of either.
  DWORD rc = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                   nullptr, &sd);
  if (rc != ERROR_SUCCESS || !dacl) {
    if (sd) LocalFree(sd);
    // The skip returns from this helper only; the calling test goes on with its next statement.
    if (test::runningUnderWine()) GTEST_SKIP() << "wine gives no DACL for files here (code " << rc << ")";
    FAIL() << "GetNamedSecurityInfoW: " << rc;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  if (!(control & SE_DACL_PROTECTED) && test::runningUnderWine()) {
    int aces = dacl->AceCount;
    LocalFree(sd);
    // Seen with wine 8: the DACL given at creation does not come back; wine answers one of its own making.
    GTEST_SKIP() << "wine does not keep the DACL a file was created with (read back: unprotected, " << aces
                 << " entries)";
  }
  // A protected list takes no entries from the parent folder, so the single entry checked next is
  // all the access there is.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  CloseHandle(token);
  // SidStart is the first field of a SID stored inside the entry itself, so its address serves as
  // the SID pointer.
  EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &allowed->SidStart));
  LocalFree(sd);
}

TEST(PrivateFile, ReplacedAndCreatedFilesGrantOnlyTheProcessUser) {
  test::TempFolder dir;
  std::string conf = joinPath(dir.path(), "relay.json");
  writeFile(conf, "old");
  ASSERT_FALSE(replacePrivateFile(conf, "new content"));
  EXPECT_EQ(readFile(conf).value, "new content");
  std::string log = joinPath(dir.path(), "access.log");
  // The first round creates the file and the second appends to it, so the access list is checked
  // after both.
  for (const char* line : {"one\n", "two\n"}) {
    std::FILE* f = openPrivateFile(log, "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(line, f);
    std::fclose(f);
  }
  EXPECT_EQ(readFile(log).value, "one\ntwo\n");
  expectOwnerOnly(conf);
  expectOwnerOnly(log);
}
#endif

TEST(PrivateFile, ReplacingLeavesNoTemporaryFileBehind) {
  test::TempFolder dir;
  std::string conf = joinPath(dir.path(), "relay.json");
  // Writes 0, 10 and then 20 characters, so an empty file and replacing an existing one are both
  // covered; the last length is the one read back.
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(replacePrivateFile(conf, std::string(10 * i, 'x')));
  EXPECT_EQ(readFile(conf).value, std::string(20, 'x'));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"relay.json"});
}

TEST(PrivateFile, FailuresLeaveNothing) {
  test::TempFolder dir;
  std::string missing = joinPath(joinPath(dir.path(), "no such folder"), "relay.json");
  EXPECT_TRUE(replacePrivateFile(missing, "x"));
  EXPECT_EQ(openPrivateFile(missing, "ab"), nullptr);
  // A folder in the way: the rename fails and the temporary file goes.
  std::string blocked = joinPath(dir.path(), "taken");
  // The inner folder keeps "taken" from being empty, so no rename can put a file in its place.
  dir.makeDirs("taken/inner");
  EXPECT_TRUE(replacePrivateFile(blocked, "x"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
  // Mode "rb" must not create a missing file, unlike the "ab" used elsewhere.
  EXPECT_EQ(openPrivateFile(joinPath(dir.path(), "never"), "rb"), nullptr);
  EXPECT_FALSE(fileExists(joinPath(dir.path(), "never")));
}

}  // namespace
}  // namespace host::platform
