/*
 * Binds this PC to an owner account through the browser, and unbinds it again. A login asks the
 * relay for a pair code, polls until one is live and puts it into the address of the account page;
 * a logout unbinds and, for a switch, runs on into that login. The first-run prompt drives the
 * same login after timed waits. These functions sleep and wait for answers, so the tray and the
 * startup code run them as tasks of their own.
 */
#include "shell/account.h"

#include <thread>

#include "base/log.h"
#include "platform/app_process.h"
#include "relay/phones.h"
#include "relay/relay_state.h"
#include "shell/account_site.h"
#include "shell/app_info.h"
#include "shell/desktop_open.h"
#include "shell/shell_settings.h"
#include "shell/uninstall_entry.h"

namespace host {

namespace {

constexpr const char* kNoCloud = "連不上雲端，請確認電腦有網路，再從右下角小圖示按「用帳號登入」";

// phoneMu guards phoneList, but only for this one look: the answer may be out of date when the
// caller acts on it.
bool phonesPaired() {
  std::lock_guard lock(phoneMu);
  return !phoneList.empty();
}

// Sleeps before each look, so even a relay already online costs one interval. With 3 polls 2
// seconds apart, say, false comes after about 6 seconds.
bool waitOnline() {
  const ShellSettings& s = shellSettings();
  for (int i = 0; i < s.onlinePolls; ++i) {
    std::this_thread::sleep_for(s.onlinePoll);
    if (relayStatusNow().online) return true;
  }
  return false;
}

// A code still valid from an earlier request counts: it is not cleared before asking.
std::string awaitPairCode() {
  const ShellSettings& s = shellSettings();
  for (int i = 0; i < s.codePolls; ++i) {
    if (std::string code = relayLiveCode(); !code.empty()) return code;
    std::this_thread::sleep_for(s.codePoll);
  }
  return "";
}

int ask(const std::string& text) { return showBox(text, kBoxTopmost | kBoxQuestion | kBoxYesNo); }
void tell(const std::string& text) { showBox(text, kBoxTopmost | kBoxInfo); }

}  // namespace

void showAccountLogin(bool first) {
  relayRequestCodeT("owner", 0, true);
  // Empty after a timeout. The check below wants at least one character, so a timeout and an odd
  // code end in the same message.
  const std::string code = awaitPairCode();
  // The code reaches the browser's command line: anything unusual is treated as no code at all.
  if (!validPairCode(code)) {
    tell(kNoCloud);
    return;
  }
  if (first)
    tell("歡迎使用 Corvane 遠端！\n\n按「確定」會打開瀏覽器，用 Google 登入，這台電腦就會加到你的帳號。\n"
         "之後手機的 Corvane／Pelora App 登入同一個帳號，電腦就會自動出現。\n\n之後要再登入：右下角小圖示 →「用帳號登入」。");
  // The code follows "#", so the browser does not send it with the page request; the page has to
  // read it itself.
  openInBrowser(accountSite() + "/web/#bind=" + code);
}

void accountLogout(bool switchAccount) {
  if (relayHasOwner()) {
    const std::string owner = relayOwnerText();
    const std::string question =
        switchAccount ? "要換帳號嗎？\n\n會先登出 " + owner + "，再打開瀏覽器用新的 Google 帳號登入。"
                      : "確定要登出嗎？\n\n" + owner + "\n登出後，這個帳號的手機就看不到這台電腦。";
    // Any answer but yes leaves the account bound. Without an owner there is no question, yet the
    // unbind below is still tried.
    if (ask(question) != kAnswerYes) return;
  }
  if (!relayUnbindOwner()) {
    tell("連不上雲端，請確認電腦有網路後再試一次");
    return;
  }
  logf("已登出帳號");
  std::this_thread::sleep_for(shellSettings().logoutPause);
  if (switchAccount) showAccountLogin(false);
}

void firstRunPrompt() {
  // A relay that stays offline through all the polls ends the prompt for this run, the later
  // reminders included.
  if (!waitOnline()) return;
  std::this_thread::sleep_for(shellSettings().promptSettle);
  if (phonesPaired()) return;
  showAccountLogin(true);
  // Each wait starts when the round before it is over, time spent in its message box included. A
  // "no" skips only that round; a paired phone ends them all.
  for (auto wait : shellSettings().promptLater) {
    std::this_thread::sleep_for(wait);
    if (phonesPaired()) return;
    if (ask("這台電腦還沒登入帳號，手機的 Corvane／Pelora 會看不到它。\n\n要現在用 Google 登入嗎？（按「是」會打開瀏覽器）") ==
        kAnswerYes)
      showAccountLogin(false);
  }
}

}  // namespace host
