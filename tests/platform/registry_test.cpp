/*
 * Checks regReadString and regSubKeys against values written directly through the Windows API, so
 * the reading code is not tested with itself. On other systems there are no tests here.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace host::platform {
namespace {

#ifdef _WIN32

// A key of its own under HKCU\Software, removed again at the end.
class WindowsRegistryTest : public testing::Test {
 protected:
  // The process id in the name keeps test runs at the same time from touching each other's keys.
  void SetUp() override { key = "Software\\CorvaneRegistryTest" + std::to_string(GetCurrentProcessId()); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(key).c_str()); }

  static std::wstring wide(const std::string& s) {
    // The first call only measures. The length is given explicitly, so n counts no terminating
    // null.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
  }
  void put(const std::string& sub, const std::string& name, DWORD type, const std::string& value) {
    std::wstring data = wide(value);
    // Creates the key if it is absent. The size is in bytes and includes the terminating null: "1"
    // takes (1 + 1) * 2 = 4.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, wide(key + sub).c_str(), wide(name).c_str(), type, data.c_str(),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  std::string key;
};

TEST_F(WindowsRegistryTest, ReadsTextValuesAndSubKeys) {
  put("", "InstallDir", REG_SZ, "D:\\雷電模擬器\\LDPlayer9");
  put("", "Expanded", REG_EXPAND_SZ, "%SystemRoot%\\x");
  put("\\Child", "n", REG_SZ, "1");

  EXPECT_EQ(regReadString(RegRoot::CurrentUser, key, "InstallDir").value_or("<none>"), "D:\\雷電模擬器\\LDPlayer9");
  auto expanded = regReadString(RegRoot::CurrentUser, key, "Expanded");
  ASSERT_TRUE(expanded);
  // No percent sign may remain, which shows that the variable was replaced by its value.
  EXPECT_EQ(expanded->find('%'), std::string::npos) << *expanded;
  EXPECT_FALSE(regReadString(RegRoot::CurrentUser, key, "Missing"));
  EXPECT_FALSE(regReadString(RegRoot::CurrentUser, key + "\\Nowhere", "InstallDir"));

  auto subKeys = regSubKeys(RegRoot::CurrentUser, key);
  ASSERT_TRUE(subKeys);
  EXPECT_EQ(*subKeys, std::vector<std::string>{"Child"});
}

#endif

}  // namespace
}  // namespace host::platform
