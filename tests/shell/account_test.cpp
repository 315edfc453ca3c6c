#include <gtest/gtest.h>

#include <thread>

#include "recorder.h"
#include "relay/relay_state.h"
#include "shell/account.h"
#include "shell/account_site.h"
#include "shell/shell_settings.h"
#include "shell/uninstall_entry.h"

namespace host {
namespace {

constexpr const char* kNoCloud = "連不上雲端，請確認電腦有網路，再從右下角小圖示按「用帳號登入」";

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = shellSettings();
    shellSettings().codePolls = 3;
    shellSettings().codePoll = std::chrono::milliseconds(10);
    shellSettings().messageBox = [this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return 1;
    };
    clearPairCode();
  }
  void TearDown() override {
    clearPairCode();
    shellSettings() = saved_;
  }
  // The browser starts on its own; its call arrives a moment later.
  std::vector<test::RecordedCall> browserCalls() const {
    const char* browser = platform::pathSeparator == '/' ? "xdg-open" : "rundll32";
    for (int i = 0; i < 100; ++i) {
      auto calls = rec_.callsOf(browser);
      if (!calls.empty()) return calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  test::RecorderFolder rec_;
  ShellSettings saved_;
  std::vector<std::string> boxes_;
};

TEST_F(AccountTest, AValidCodeOpensTheAccountPageAfterTheWelcome) {
  setPairCode("Ab3_-x", std::chrono::seconds(60));
  showAccountLogin(true);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("歡迎使用 Corvane 遠端！", 0), 0u);
  auto calls = browserCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.back(), accountSite() + "/web/#bind=Ab3_-x");
  if (platform::pathSeparator == '\\') {
    EXPECT_EQ(calls[0].args.front(), "url.dll,FileProtocolHandler");
  }
}

TEST_F(AccountTest, NoCodeOrAnUnsafeOneShowsTheOfflineBox) {
  showAccountLogin(false);
  setPairCode("x\" & calc", std::chrono::seconds(60));
  showAccountLogin(false);
  setPairCode("old", std::chrono::seconds(-1));  // expired
  showAccountLogin(false);
  EXPECT_EQ(boxes_, std::vector<std::string>(3, kNoCloud));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(rec_.calls().empty());
}

}  // namespace
}  // namespace host
