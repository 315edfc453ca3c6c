// The management page in headless Chromium, as the PC's user meets it: the share buttons post, the host asks
// the (fake) relay for a code over the control socket, and the page it is sent to shows that code.
#include <gtest/gtest.h>

#include <thread>

#include "relay/guard_fixture.h"
#include "relay/relay_ctl.h"
#include "support/fake_relay.h"
#include "support/posix/page_check.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;

class ManagePageBrowserTest : public GuardFixture {
 protected:
  void SetUp() override {
    if (auto why = browserMissing(); !why.empty()) GTEST_SKIP() << why;
    relayTimes().codeSleep = relayTiming{}.codeSleep;  // the product's wait, so the code is there in time
    control_ = std::thread([this] { relayCtl({relay_.url(), "h1", "s1"}, [](const relayConf&, const tunnelOpen&) {}); });
    ASSERT_TRUE(relay_.waitControlSessions(1, 10s));
  }
  ~ManagePageBrowserTest() override {
    relay_.dropControl();
    if (control_.joinable()) control_.join();
  }

  std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(server_->port()) + target; }

  // The control messages of the given type, as sent.
  std::vector<std::string> sentOfType(const std::string& type) {
    std::vector<std::string> out;
    for (const auto& m : relay_.controlMessages())
      if (m.data.find("\"t\":\"" + type + "\"") != std::string::npos) out.push_back(m.data);
    return out;
  }

  FakeRelay relay_;

 private:
  std::thread control_;
};

TEST_F(ManagePageBrowserTest, ShareButtonShowsTheRelaysCode) {
  struct Case {
    const char* button;
    const char* shown;  // the role label the code is shown with
    const char* role;
    const char* code;
  };
  const Case cases[] = {
      {"只能看", "只能看", "view", "482913"},
      {"可以操作", "可以操作", "control", "105577"},
  };
  for (const auto& c : cases) {
    relay_.answerPairCodes(c.code);
    const std::string caption = std::string("分享碼（") + c.shown + "）：";
    auto run = runPage(url("/local/manage"), {step::click(c.button), step::waitText(caption), step::text("p[style]")});
    ASSERT_TRUE(run.ok) << c.button << ": step " << run.failedStep << ": " << run.error << "\n" << run.pageText;
    EXPECT_EQ(run.url, url(std::string("/local/manage?shown=") + c.role));
    ASSERT_EQ(run.texts.size(), 1u);
    EXPECT_EQ(run.texts[0], caption + c.code + "\u300010 分鐘內要輸入");
    EXPECT_TRUE(run.scriptErrors.empty()) << run.report;
    EXPECT_EQ(sentOfType("paircode").back(),
              std::string(R"({"t":"paircode","role":")") + c.role + R"(","hours":24,"transfer":false})");
  }
  EXPECT_EQ(sentOfType("paircode").size(), 2u);
}

}  // namespace
}  // namespace host::test
