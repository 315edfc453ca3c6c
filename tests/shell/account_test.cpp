/*
 * Checks account login, the first-run prompt, logout and account switching without a real browser
 * or relay. A test puts the pair code, phones, owner and relay link into the state it needs, calls
 * one shell function, and compares the boxes shown, the browser calls recorded and the messages
 * sent to the relay. That state and shellSettings are global, so the fixture resets them around
 * each test and the table tests set them again for each case. A ControlEnd plays the relay while
 * it exists; without one the code under test sees no link.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/json.h"
#include "control_end.h"
#include "log_capture.h"
#include "recorder.h"
#include "relay/phones.h"
#include "relay/relay_state.h"
#include "shell/account.h"
#include "shell/account_site.h"
#include "shell/app_info.h"
#include "shell/shell_settings.h"
#include "shell/uninstall_entry.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Shown when login has no usable code; the retry text below belongs to a logout or switch that
// cannot reach the relay.
constexpr const char* kNoCloud = "連不上雲端，請確認電腦有網路，再從右下角小圖示按「用帳號登入」";
constexpr const char* kNoCloudRetry = "連不上雲端，請確認電腦有網路後再試一次";
// Only the beginning of the welcome text, so tests compare it as a prefix.
constexpr const char* kWelcomeStart = "歡迎使用 Corvane 遠端！";
constexpr const char* kReminder =
    "這台電腦還沒登入帳號，手機的 Corvane／Pelora 會看不到它。\n\n要現在用 Google 登入嗎？（按「是」會打開瀏覽器）";
constexpr unsigned kInfoFlags = kBoxTopmost | kBoxInfo;
constexpr unsigned kAskFlags = kBoxTopmost | kBoxQuestion | kBoxYesNo;

// One box as it was shown; the flags tell a question from plain information.
struct Box {
  std::string text;
  unsigned flags = 0;
};

// Message boxes answered by the test (OK to information, `answer` to questions), system programs recorded,
// short waits; no phone paired, no account, no relay link at the start and after each test.
class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before the first change, so that TearDown can put back every setting at once.
    saved_ = shellSettings();
    shellSettings().codePolls = 3;
    shellSettings().codePoll = 10ms;
    shellSettings().onlinePolls = 3;
    shellSettings().onlinePoll = 5ms;
    shellSettings().promptSettle = 5ms;
    shellSettings().promptLater = {5ms, 5ms};
    shellSettings().logoutPause = 0ms;
    // This handler captures the fixture, so it must not stay in the global settings after the
    // test; TearDown's restore takes it out.
    shellSettings().messageBox = [this](const std::string& text, unsigned flags) {
      boxes_.push_back(text);
      shown_.push_back({text, flags});
      // Runs before the answer is returned, as if something happened while the box was still open.
      // The count includes this box, so the first one passes 1.
      if (afterBox_) afterBox_(shown_.size());
      // Only a box with the yes/no flag gets answer_; the others get 1, which is OK.
      return (flags & kBoxYesNo) ? answer_ : 1;
    };
    clearPairCode();
    relayDetach();
  }
  void TearDown() override {
    clearPairCode();
    relayDetach();
    setPhones({});
    {
      test::LogCapture quiet;  // the owner's change is logged
      setRelayOwner("");
    }
    shellSettings() = saved_;
  }

  // The browser starts on its own; its calls arrive a moment later. Waits for want of them, then a little
  // longer for any that should not come.
  std::vector<test::RecordedCall> browserCalls(size_t want = 1) const {
    // The path separator tells the platforms apart, since each opens a page with a different
    // program.
    const char* browser = platform::pathSeparator == '/' ? "xdg-open" : "rundll32";
    // Waits at most 100 times 20 ms, about 2 s, for the wanted number. With want 0 this loop ends
    // at once and only the fixed 150 ms remain, in which an unwanted call would show up.
    for (int i = 0; i < 100 && rec_.callsOf(browser).size() < want; ++i) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(150ms);
    return rec_.callsOf(browser);
  }

  test::RecorderFolder rec_;
  ShellSettings saved_;
  std::vector<std::string> boxes_;
  std::vector<Box> shown_;
  int answer_ = 7;  // No
  std::function<void(size_t shown)> afterBox_;
};

// What each message to the relay asked for: "t", and for a pair code its role, hours and transfer.
std::vector<std::string> kinds(const std::vector<std::string>& sent) {
  // Shortens each message to words that are easy to compare: a paircode with role "owner", hours 0
  // and transfer true becomes "paircode owner 0 transfer", while any other message is reduced to
  // its "t".
  std::vector<std::string> out;
  for (const auto& text : sent) {
    auto m = jsonRead(text);
    if (!m.ok()) {
      out.push_back(text);  // shown as it came
      continue;
    }
    std::vector<std::string> parts{m.value.value("t", "")};
    if (parts[0] == "paircode") {
      parts.push_back(m.value.value("role", ""));
      // Missing hours show as -1, so they cannot pass for an explicit 0.
      parts.push_back(std::to_string(m.value.value("hours", -1)));
      parts.push_back(m.value.value("transfer", false) ? "transfer" : "keep");
    }
    std::string kind;
    for (const auto& part : parts) kind += (kind.empty() ? "" : " ") + part;
    out.push_back(kind);
  }
  return out;
}

// The argument true marks a first run, which adds the welcome. The code mixes letters, a digit, an
// underscore and a hyphen, and has to reach the page address unchanged.
TEST_F(AccountTest, AValidCodeOpensTheAccountPageAfterTheWelcome) {
  setPairCode("Ab3_-x", std::chrono::seconds(60));
  showAccountLogin(true);
  ASSERT_EQ(boxes_.size(), 1u);
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(boxes_[0].rfind(kWelcomeStart, 0), 0u);
  EXPECT_EQ(shown_[0].flags, kInfoFlags);
  auto calls = browserCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.back(), accountSite() + "/web/#bind=Ab3_-x");
  // On Windows, rundll32 takes the library and its entry point as the first argument, before the
  // address.
  if (platform::pathSeparator == '\\') {
    EXPECT_EQ(calls[0].args.front(), "url.dll,FileProtocolHandler");
  }
}

// Three unusable codes in turn: none at all, one with a quote and an ampersand that must not reach
// a command line, and one that has already run out. Each call shows the same box once.
TEST_F(AccountTest, NoCodeOrAnUnsafeOneShowsTheOfflineBox) {
  showAccountLogin(false);
  setPairCode("x\" & calc", std::chrono::seconds(60));
  showAccountLogin(false);
  setPairCode("old", std::chrono::seconds(-1));  // expired
  showAccountLogin(false);
  EXPECT_EQ(boxes_, std::vector<std::string>(3, kNoCloud));
  // A browser call is recorded with a delay, so the check for none has to wait a moment before it
  // means anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(rec_.calls().empty());
}

TEST_F(AccountTest, LoginAsksTheRelayForAnOwnerCode) {
  // SetUp detached the relay, so this object has to exist before the login for the code request to
  // have a receiver.
  test::ControlEnd relay;
  setPairCode("Code7", std::chrono::seconds(60));
  showAccountLogin(false);
  EXPECT_EQ(kinds(relay.sentSoFar()), std::vector<std::string>{"paircode owner 0 transfer"});
  EXPECT_TRUE(boxes_.empty());  // no welcome after the first run
  EXPECT_EQ(browserCalls().size(), 1u);
}

TEST_F(AccountTest, ThePromptWaitsAreTheProductsOwn) {
  // A fresh object holds the built-in values; shellSettings() would give the fixture's shortened
  // ones.
  const ShellSettings defaults;
  EXPECT_EQ(defaults.onlinePolls, 60);
  EXPECT_EQ(defaults.onlinePoll, 2s);
  EXPECT_EQ(defaults.promptSettle, 3s);
  EXPECT_EQ(defaults.promptLater, (std::vector<std::chrono::milliseconds>{10min, 50min}));
  EXPECT_EQ(defaults.codePolls, 30);
  EXPECT_EQ(defaults.codePoll, 200ms);
  EXPECT_EQ(defaults.logoutPause, 1500ms);
}

// The first-run prompt: who sees which box, and how often the account page opens.
TEST_F(AccountTest, FirstRunPromptOnlyWhileNoPhoneIsPaired) {
  enum Shown { Welcome, Reminder };
  struct Case {
    const char* what;
    bool online;
    bool pairedAlready;
    size_t phonePairsAfterBox;  // 0: no phone pairs
    int answer;                 // to the reminders
    std::vector<Shown> boxes;
    // The welcome opens one page and each accepted reminder one more: two accepted reminders give
    // 1 + 2 = 3, two refused ones leave 1.
    size_t pagesOpened;
  } cases[] = {
      {"relay never online", false, false, 0, kAnswerYes, {}, 0},
      {"a phone already paired", true, true, 0, kAnswerYes, {}, 0},
      {"reminders accepted", true, false, 0, kAnswerYes, {Welcome, Reminder, Reminder}, 3},
      {"reminders refused", true, false, 0, 7, {Welcome, Reminder, Reminder}, 1},
      {"reminder closed", true, false, 0, 2, {Welcome, Reminder, Reminder}, 1},
      {"a phone pairs after the welcome", true, false, 1, kAnswerYes, {Welcome}, 1},
      {"a phone pairs after the first reminder", true, false, 2, kAnswerYes, {Welcome, Reminder}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Optional, so that each online case gets its own relay with an empty list of messages, and
    // the offline case gets none.
    std::optional<test::ControlEnd> relay;
    if (c.online) relay.emplace();
    setPairCode("Code9", std::chrono::seconds(60));
    setPhones(c.pairedAlready ? std::vector<phoneInfo>{{"k1", "Pixel", 1, "owner", 0}} : std::vector<phoneInfo>{});
    shown_.clear();
    // Calls of the previous case would otherwise count towards this one's pages.
    rec_.forget();
    answer_ = c.answer;
    // The shown count starts at 1, so a 0 in the table never matches and no phone pairs. With 2
    // the phone pairs during the first reminder: that reminder's yes still opens a page, but the
    // second reminder no longer appears.
    afterBox_ = [&](size_t shown) {
      if (shown == c.phonePairsAfterBox) setPhones({{"k2", "Pixel", 2, "owner", 0}});
    };

    firstRunPrompt();

    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(shown_.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      if (c.boxes[i] == Welcome) {
        EXPECT_EQ(shown_[i].text.rfind(kWelcomeStart, 0), 0u) << shown_[i].text;
        EXPECT_EQ(shown_[i].flags, kInfoFlags);
      } else {
        EXPECT_EQ(shown_[i].text, kReminder);
        EXPECT_EQ(shown_[i].flags, kAskFlags);
      }
    }
    auto pages = browserCalls(c.pagesOpened);
    EXPECT_EQ(pages.size(), c.pagesOpened);
    for (const auto& page : pages) EXPECT_EQ(page.args.back(), accountSite() + "/web/#bind=Code9");
    if (relay) {
      // Each opened page goes with exactly one request for a new code.
      EXPECT_EQ(kinds(relay->sentSoFar()), std::vector<std::string>(c.pagesOpened, "paircode owner 0 transfer"));
    }
    // The hook refers to locals of this test and would outlive them in the fixture.
    afterBox_ = nullptr;
  }
}

// Logging out and switching accounts: the question, the unbind sent to the relay, and the login that follows
// a switch.
TEST_F(AccountTest, LogoutAndSwitchAsk) {
  // Both questions name the account, so the address here must match the owner set in the loop.
  const std::string logoutQuestion = "確定要登出嗎？\n\n帳號：a@x.tw\n登出後，這個帳號的手機就看不到這台電腦。";
  const std::string switchQuestion = "要換帳號嗎？\n\n會先登出 帳號：a@x.tw，再打開瀏覽器用新的 Google 帳號登入。";
  const std::string unbind = "unbindowner", code = "paircode owner 0 transfer";
  struct Case {
    const char* what;
    bool bound;
    bool switching;
    int answer;
    bool relayUp;
    std::vector<std::string> boxes;
    std::vector<std::string> sent;
    // Also true without an account: there the unbind is sent with no question asked. With the
    // relay down it is false even after a yes, since nothing could be sent.
    bool loggedOut;
    size_t pagesOpened;
  } cases[] = {
      {"logout confirmed", true, false, kAnswerYes, true, {logoutQuestion}, {unbind}, true, 0},
      {"logout refused", true, false, 7, true, {logoutQuestion}, {}, false, 0},
      {"logout box closed", true, false, 2, true, {logoutQuestion}, {}, false, 0},
      {"logout without an account", false, false, 7, true, {}, {unbind}, true, 0},
      {"logout with the relay down", true, false, kAnswerYes, false, {logoutQuestion, kNoCloudRetry}, {}, false, 0},
      {"switch confirmed", true, true, kAnswerYes, true, {switchQuestion}, {unbind, code}, true, 1},
      {"switch refused", true, true, 7, true, {switchQuestion}, {}, false, 0},
      {"switch without an account", false, true, 7, true, {}, {unbind, code}, true, 1},
      {"switch with the relay down", true, true, kAnswerYes, false, {switchQuestion, kNoCloudRetry}, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for each case, so a logout line from an earlier case cannot satisfy this one.
    test::LogCapture log;
    std::optional<test::ControlEnd> relay;
    if (c.relayUp) relay.emplace();
    setRelayOwner(c.bound ? "a@x.tw" : "");
    setPairCode("Code5", std::chrono::seconds(60));
    shown_.clear();
    rec_.forget();
    answer_ = c.answer;

    accountLogout(c.switching);

    std::vector<std::string> texts;
    for (const auto& box : shown_) texts.push_back(box.text);
    // Compares the order as well: with the relay down, the question comes first and the offline
    // text after the yes.
    EXPECT_EQ(texts, c.boxes);
    if (!shown_.empty()) {
      // Only the first box is checked for its flags; when an account is bound, that is the
      // question.
      EXPECT_EQ(shown_[0].flags, c.bound ? kAskFlags : kInfoFlags);
    }
    if (relay) {
      // The order matters for a switch: the unbind has to go out before the request for the next
      // owner's code.
      EXPECT_EQ(kinds(relay->sentSoFar()), c.sent);
    }
    EXPECT_EQ(log.has("已登出帳號"), c.loggedOut);
    auto pages = browserCalls(c.pagesOpened);
    EXPECT_EQ(pages.size(), c.pagesOpened);
    if (!pages.empty()) {
      EXPECT_EQ(pages[0].args.back(), accountSite() + "/web/#bind=Code5");
    }
  }
}

}  // namespace
}  // namespace host
