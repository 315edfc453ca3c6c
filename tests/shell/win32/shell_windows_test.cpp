#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/options.h"
#include "net/server_fixture.h"
#include "platform/app_process.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/win32/utf16.h"
#include "recorder.h"
#include "shell_fixture.h"
#include "shell/account_site.h"
#include "shell/app_info.h"
#include "shell/app_paths.h"
#include "shell/install.h"
#include "shell/other_copies.h"
#include "shell/reboot.h"
#include "shell/self_delete.h"
#include "shell/shell_settings.h"
#include "shell/uninstall.h"
#include "shell/uninstall_entry.h"
#include "shell/win32/tray_window.h"

namespace host {
namespace {

using platform::RegRoot;
using platform::joinPath;

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// An empty optional stands for a value that could not be read, so a test can tell a removed entry
// from one that holds an empty string.
std::optional<std::string> runValue(const char* name) { return platform::regReadString(RegRoot::CurrentUser, kRunKey, name); }

class WindowsShellTest : public test::ShellFixture {
 protected:
  // The base set-up runs first, so nothing it assigns can replace the message box installed here.
  void SetUp() override {
    ShellFixture::SetUp();
    // Answers at once, so code that asks the user does not block the test, and keeps text and
    // flags for later checks.
    shellSettings().messageBox = [this](const std::string& text, unsigned flags) {
      boxes_.push_back({text, flags});
      return kAnswerYes;
    };
  }
  // Also runs after a failed assertion. The results of the deletes are ignored because a test may
  // already have removed these entries, as the uninstall test does.
  void TearDown() override {
    ShellFixture::TearDown();
    platform::regDeleteValue(RegRoot::CurrentUser, kRunKey, "Corvane");
    platform::regDeleteKey(RegRoot::CurrentUser, kUninstallKey);
  }
  std::vector<std::pair<std::string, unsigned>> boxes_;
};

TEST_F(WindowsShellTest, InstallRegistersAutostartAndTheUninstallEntryAndUninstallRemovesThem) {
  test::TempFolder downloads;
  const std::string exe = joinPath(downloads.path(), "Corvane.exe");
  // The size is fixed because the EstimatedSize check below is worked out from it.
  platform::writeFile(exe, std::string(300000, 'p'));
  // Stands in for the path of the running program, so installSelf works from this file and not
  // from the test binary.
  shellSettings().exePath = exe;
  // An autostart entry under another name, which has to be gone once installSelf and
  // registerUninstall have run.
  platform::regSetString(RegRoot::CurrentUser, kRunKey, "Harbolt", "\"C:\\old\\Harbolt.exe\"");
  platform::makeDirs(appDir());

  // The order matters: the returned path is what registerUninstall gets, and the autostart and
  // uninstall commands are compared with it.
  const std::string target = installSelf();
  registerUninstall(target);
  // The path is stored in quotes, so a folder name with a space still reads as one program path.
  EXPECT_EQ(runValue("Corvane").value_or(""), "\"" + target + "\"");
  EXPECT_FALSE(runValue("Harbolt"));
  // The fallbacks here and in the next lambda turn a missing value into a plain mismatch in the
  // test output instead of an access to an empty optional.
  auto value = [](const char* name) { return platform::regReadString(RegRoot::CurrentUser, kUninstallKey, name).value_or("<none>"); };
  auto number = [](const char* name) { return platform::regReadNumber(RegRoot::CurrentUser, kUninstallKey, name).value_or(0xFFFFFFFF); };
  EXPECT_EQ(value("DisplayName"), "Corvane 遠端（電腦端）");
  EXPECT_EQ(value("DisplayVersion"), "0.6.17");
  EXPECT_EQ(value("Publisher"), "Senvik");
  EXPECT_EQ(value("DisplayIcon"), joinPath(appDir(), "app.ico"));
  EXPECT_TRUE(platform::fileExists(joinPath(appDir(), "app.ico")));
  EXPECT_EQ(value("InstallLocation"), appDir());
  EXPECT_EQ(value("UninstallString"), "\"" + target + "\" -uninstall");
  EXPECT_EQ(value("URLInfoAbout"), accountSite());
  EXPECT_EQ(number("NoModify"), 1u);
  EXPECT_EQ(number("NoRepair"), 1u);
  // Integer division: 300000 / 1024 is 292, and 292 + 61440 gives 61732.
  EXPECT_EQ(number("EstimatedSize"), 300000u / 1024 + 61440);

  options().uninstall = true;
  options().uninstallConfirmed = true;
  EXPECT_TRUE(runUninstall());  // runs from the downloads folder: no hand-over
  EXPECT_FALSE(runValue("Corvane"));
  EXPECT_FALSE(platform::regReadString(RegRoot::CurrentUser, kUninstallKey, "DisplayName"));
  EXPECT_FALSE(platform::statPath(appDir()).ok());
  // Exactly one box, the closing message: with uninstallConfirmed set, no question comes before
  // it. ASSERT is needed because the next lines index the vector.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, "Corvane 遠端已經移除完成。謝謝您的使用！");
  EXPECT_EQ(boxes_[0].second, 0x40u);
}

TEST_F(WindowsShellTest, OtherCopiesAreEndedByImageNameSparingThisProcess) {
  endOtherCopies();
  auto calls = rec_.callsOf("taskkill");
  ASSERT_EQ(calls.size(), 2u);
  // Without this filter the forced kill by image name would also hit the calling process whenever
  // it runs under one of the two names.
  const std::string filter = "PID ne " + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/F", "/IM", "Harbolt.exe", "/FI", filter}));
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"/F", "/IM", "Corvane.exe", "/FI", filter}));
}

TEST_F(WindowsShellTest, SelfDeletePutsOnlyThePlainFileNameOnCmdsLine) {
  test::TempFolder temp;
  const std::string folder = joinPath(temp.path(), "100%PATH%");
  platform::makeDirs(folder);
  deleteOwnCopy(joinPath(folder, "Corvane_uninstall%PATH%.exe"));  // a name cmd would expand: not started
  deleteOwnCopy(joinPath(folder, "Corvane_uninstall.exe"));
  std::vector<test::RecordedCall> calls;
  for (int i = 0; i < 100 && calls.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    calls = rec_.callsOf("cmd");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  calls = rec_.callsOf("cmd");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_GE(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[0], "/C");
  std::string line;
  for (const auto& a : calls[0].args) line += a + " ";
  EXPECT_NE(line.find("del /F /Q Corvane_uninstall.exe"), std::string::npos) << line;
  EXPECT_EQ(line.find("100%PATH%"), std::string::npos) << line;
}

TEST(WindowsSamePath, AnotherLetterCaseIsTheSameFile) {
  test::TempFolder folder;
  const std::string file = joinPath(folder.path(), "Corvane.exe");
  platform::writeFile(file, "x");
  // The second spelling is never created; Windows file names ignore letter case, so both lead to
  // the file written above.
  EXPECT_TRUE(samePath(file, joinPath(folder.path(), "CORVANE.EXE")));
  EXPECT_FALSE(samePath(file, joinPath(folder.path(), "Other.exe")));
}

TEST(WindowsReboot, AutoLoginFollowsWinlogon) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  // Kept so that the machine-wide setting can be put back at the end.
  auto before = platform::regReadString(RegRoot::LocalMachine, key, "AutoAdminLogon");
  // The call gives back an error that tests as true on failure, so without write access the test
  // leaves before it has changed anything.
  if (platform::regSetString(RegRoot::LocalMachine, key, "AutoAdminLogon", "1")) GTEST_SKIP() << "no admin rights";
  EXPECT_TRUE(autoLoginOn());
  platform::regSetString(RegRoot::LocalMachine, key, "AutoAdminLogon", "0");
  EXPECT_FALSE(autoLoginOn());
  // A value that did not exist before is deleted again, not left behind as an empty string. The
  // checks above are EXPECTs, so a failing one still lets this run.
  if (before)
    platform::regSetString(RegRoot::LocalMachine, key, "AutoAdminLogon", *before);
  else
    platform::regDeleteValue(RegRoot::LocalMachine, key, "AutoAdminLogon");
}

// Finds the item by command id, not by position (the FALSE argument). For a missing item the state
// is left as the caller had it.
std::wstring menuText(HMENU menu, UINT command, UINT* state) {
  wchar_t buf[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING | MIIM_STATE;
  info.dwTypeData = buf;
  // One less than the buffer holds, so the last element of the zeroed buffer remains a terminator.
  info.cch = 255;
  if (!GetMenuItemInfoW(menu, command, FALSE, &info)) return L"<missing>";
  *state = info.fState;
  return buf;
}

// Runs 20 rounds with 10 ms between them, about 200 ms in all, so messages that are posted a
// little later are handled too. Only windows of the calling thread are served.
void pumpMessages() {
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(WindowsShellTest, TrayShowsTheMenuAndItsAutostartItemWorks) {
  const std::string target = "C:\\Users\\amy\\AppData\\Local\\Corvane\\Corvane.exe";
  // Written before the model and the window exist, so the autostart item has an entry to show as
  // checked and to remove.
  platform::regSetString(RegRoot::CurrentUser, kRunKey, "Corvane", "\"" + target + "\"");
  TrayActions actions;
  actions.autostartOff = [] { platform::regDeleteValue(RegRoot::CurrentUser, kRunKey, "Corvane"); };
  // The ampersand is there on purpose: a single one in a menu text marks the access key, so the
  // menu has to hold it doubled, as checked below.
  TrayMenu model(false, "帳號：a&b", actions);
  TrayWindow tray(model);
  if (!tray.hwnd()) GTEST_SKIP() << "no display for windows";
  EXPECT_TRUE(tray.iconAdded());

  UINT state = 0;
  EXPECT_EQ(menuText(tray.menu(), TrayWindow::commandOf(TrayItemId::Status), &state), L"分享中（手機可以連）・版本 0.6.17");
  EXPECT_TRUE(state & MFS_DISABLED);
  EXPECT_EQ(menuText(tray.menu(), TrayWindow::commandOf(TrayItemId::Autostart), &state), L"開機自動啟動");
  EXPECT_TRUE(state & MFS_CHECKED);
  EXPECT_EQ(menuText(tray.menu(), TrayWindow::commandOf(TrayItemId::Owner), &state), L"帳號：a&&b");

  // SendMessageW returns after the window procedure has run; the pump then delivers whatever that
  // procedure posted.
  SendMessageW(tray.hwnd(), WM_COMMAND, TrayWindow::commandOf(TrayItemId::Autostart), 0);
  pumpMessages();
  EXPECT_FALSE(runValue("Corvane"));
  // Called only to refresh the state; the text is not looked at.
  menuText(tray.menu(), TrayWindow::commandOf(TrayItemId::Autostart), &state);
  EXPECT_FALSE(state & MFS_CHECKED);

  // Changes only the model. The window has to pick the new text up by itself while messages are
  // pumped.
  model.setOwnerText("帳號：amy");
  pumpMessages();
  EXPECT_EQ(menuText(tray.menu(), TrayWindow::commandOf(TrayItemId::Owner), &state), L"帳號：amy");
}

// Menus draw no tooltips: the one that follows the highlighted row shows the row's text, and hides on a row
// without one and when the menu closes.
TEST_F(WindowsShellTest, TrayMenuRowsShowTheirTooltips) {
  TrayMenu model(false, "帳號：amy", {});
  TrayWindow tray(model);
  if (!tray.hwnd()) GTEST_SKIP() << "no display for windows";
  ASSERT_NE(tray.tip(), nullptr);
  auto select = [&](TrayItemId id) {
    SendMessageW(tray.hwnd(), WM_MENUSELECT, MAKEWPARAM(TrayWindow::commandOf(id), MF_STRING),
                 reinterpret_cast<LPARAM>(tray.menu()));
  };
  auto shownText = [&] {
    wchar_t buf[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = tray.hwnd();
    tool.uId = 1;
    tool.lpszText = buf;
    SendMessageW(tray.tip(), TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(buf);
  };
  select(TrayItemId::Owner);
  EXPECT_EQ(tray.tipText(), L"這台電腦綁定的帳號；手機要登入同一個帳號才看得到這台");
  EXPECT_EQ(shownText(), tray.tipText());
  EXPECT_TRUE(IsWindowVisible(tray.tip()));
  select(TrayItemId::Uninstall);
  EXPECT_EQ(shownText(), L"從這台電腦移除 Corvane 遠端");
  select(TrayItemId::Quit);  // no tooltip
  EXPECT_TRUE(tray.tipText().empty());
  EXPECT_FALSE(IsWindowVisible(tray.tip()));
  select(TrayItemId::Login);
  EXPECT_TRUE(IsWindowVisible(tray.tip()));
  SendMessageW(tray.hwnd(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);  // the menu closed
  EXPECT_FALSE(IsWindowVisible(tray.tip()));
}

// The real menu, walked with the arrow key: the tooltip shows beside the highlighted row, right of the menu.
TEST_F(WindowsShellTest, TrayTooltipSitsBesideTheHighlightedRow) {
  TrayMenu model(false, "帳號：amy", {});
  TrayWindow tray(model);
  if (!tray.hwnd()) GTEST_SKIP() << "no display for windows";
  RECT tipRect{}, menuRect{};
  std::wstring shown;
  std::thread walker([&] {
    HWND menu = nullptr;
    for (int i = 0; i < 250 && !menu; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      menu = FindWindowW(L"#32768", nullptr);
    if (menu) {
      // Until the menu takes keys: the first press highlights the first row that can be chosen, the account.
      for (int i = 0; i < 20 && !IsWindowVisible(tray.tip()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (IsWindowVisible(tray.tip())) break;
        keybd_event(VK_DOWN, 0, 0, 0);
        keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
      }
      for (int i = 0; i < 50 && !IsWindowVisible(tray.tip()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      shown = tray.tipText();
      GetWindowRect(tray.tip(), &tipRect);
      GetWindowRect(menu, &menuRect);
      keybd_event(VK_ESCAPE, 0, 0, 0);
      keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageW(tray.hwnd(), WM_CLOSE, 0, 0);
  });
  SetCursorPos(300, 200);
  PostMessageW(tray.hwnd(), WM_APP + 1, 0, WM_RBUTTONUP);  // the icon's right click
  tray.loop();
  walker.join();
  EXPECT_EQ(shown, L"這台電腦綁定的帳號；手機要登入同一個帳號才看得到這台");
  EXPECT_GE(tipRect.left, menuRect.right - 8);
  EXPECT_GT(tipRect.top, menuRect.top);
  EXPECT_LT(tipRect.top, menuRect.bottom);
  EXPECT_FALSE(IsWindowVisible(tray.tip())) << "the menu closed";
}

TEST(WindowsMessageBox, IsTopmostAndAnswersYes) {
  // The process id makes the caption unique to this run, so FindWindowW cannot pick up a box of
  // another process.
  const std::string caption = "Corvane 測試 " + std::to_string(GetCurrentProcessId());
  // msgBox blocks until it is answered, so it runs on its own thread while this one finds the box
  // and answers it.
  auto answer = std::async(std::launch::async, [&] { return platform::msgBox(caption, "要嗎？", 0x24); });
  HWND box = nullptr;
  // Waits up to 300 × 20 ms, about 6 s, before taking the box as not shown.
  for (int i = 0; i < 300 && !box; ++i) {
    box = FindWindowW(L"#32770", platform::win32::toWide(caption).c_str());
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!box) {
    // No display: the box could not be shown, and msgBox gave 0.
    EXPECT_EQ(answer.get(), 0);
    GTEST_SKIP() << "no display for windows";
  }
  // The box takes its place on top while it initialises.
  bool topmost = false;
  for (int i = 0; i < 100 && !topmost; ++i) {
    topmost = GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    if (!topmost) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(topmost);
  // Delivers what a click on the Yes button would. Posting does not make this thread wait for the
  // dialog's thread.
  PostMessageW(box, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(answer.get(), kAnswerYes);
}

}  // namespace
}  // namespace host
