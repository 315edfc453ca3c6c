// Input, windows, clipboard and lock state against a real X server: an Xvfb, windows of this test's own
// connection (a client like any other to the server), and the X tools a user would run.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/clipboard.h"
#include "desktop/input.h"
#include "desktop/lock_state.h"
#include "desktop/window_fit.h"
#include "desktop/window_focus.h"
#include "desktop/window_ops.h"
#include "desktop/windows_list.h"
#include "desktop/x11/keysyms.h"
#include "platform/process.h"
#include "platform/system.h"
#include "posix/x_display_test.h"
#include "posix/x_test_window.h"
#include "test_folder.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

using test::eventually;
using test::run;
using test::TestWindow;

using DeskX11 = test::XDisplayTest;

TEST_F(DeskX11, PointerMovesToTheScaledPixel) {
  sendMouse(kMouseMove, 0, 0.5, 0.5);
  // rfind with position 0 tests for a prefix; the blank after y:359 keeps a longer number from
  // matching.
  EXPECT_EQ(run("xdotool", {"getmouselocation"}).rfind("x:639 y:359 ", 0), 0u);
  sendMouse(kMouseMove, 0, 1, 1);
  EXPECT_EQ(run("xdotool", {"getmouselocation"}).rfind("x:1279 y:719 ", 0), 0u);
  // Relative to the corner just reached: 1279 - 100 = 1179 and 719 - 50 = 669.
  inRelMove(-100, -50);
  EXPECT_EQ(run("xdotool", {"getmouselocation"}).rfind("x:1179 y:669 ", 0), 0u);
}

TEST_F(DeskX11, ClicksAndWheelReachTheTargetWindowWhichGetsFocus) {
  TestWindow w(dpy_, "clicks", 200, 100, 400, 300);
  // Events left from making the window are dropped, so that the ones read below come from the
  // injected input.
  w.drain();
  // Turns a fraction of the window into a fraction of the whole desk, the unit inButton and
  // sendMouse take. The window is expected in front right after it.
  DeskPoint p = mapTarget(w.winId(), true, 0.5, 0.5);
  EXPECT_EQ(foregroundWindow(), w.id());
  // The first flag false gives the left button, the second is true for down and false for up.
  inButton(false, true, p.x, p.y);
  inButton(false, false, p.x, p.y);
  XEvent ev;
  ASSERT_TRUE(w.next(ButtonPressMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 1u);
  // Event positions are relative to the window: half of 400 × 300 is 200, 150, give or take a
  // pixel of rounding.
  EXPECT_NEAR(ev.xbutton.x, 200, 1);
  EXPECT_NEAR(ev.xbutton.y, 150, 1);
  ASSERT_TRUE(w.next(ButtonReleaseMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 1u);
  // X has no wheel event; a step is a press of a button, 4 for up and 5 for down, so -120 arrives
  // as button 5.
  sendMouse(kMouseMove | kMouseWheel, -120, p.x, p.y);
  ASSERT_TRUE(w.next(ButtonPressMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 5u);
  inRightHold(true);
  inRightHold(false);
  ASSERT_TRUE(w.next(ButtonPressMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 3u);
}

TEST_F(DeskX11, TextAndCombosReachTheFocusedWindow) {
  TestWindow w(dpy_, "typing", 0, 0, 300, 200);
  w.focus();
  w.drain();
  // UTF-32 holds one unit per character, so size() is the number of keys to wait for, 9 here,
  // though the UTF-8 text sent below is longer.
  std::u32string typed = U"h\u00E9llo \u4E16\u754C\U0001F600";
  // The first key this connection looks up loads its map: everything typed must be bound by then.
  test::KeyReader reader(dpy_, w.id(), typed.size(), 200ms);
  sendText("h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C\xF0\x9F\x98\x80");
  std::vector<KeySym> want;
  // One keysym is expected per character, in order, including those no ordinary layout has.
  for (char32_t cp : typed) want.push_back(x11::charKeysym(cp));
  EXPECT_EQ(reader.keys(), want);
  // More different characters than one binding of spare keycodes holds, some repeated.
  const std::string pangram = "the quick brown fox jumps over the lazy dog";
  test::KeyReader more(dpy_, w.id(), pangram.size(), 0ms);
  sendText(pangram);
  // For ASCII letters and the space the keysym equals the character code, so the bytes serve as
  // the expected list.
  EXPECT_EQ(more.keys(), std::vector<KeySym>(pangram.begin(), pangram.end()));
  // Once typing has paused, the borrowed keycodes are given back: no key of the map types these any more.
  auto bound = [&] { return XKeysymToKeycode(dpy_, x11::charKeysym(U'\u4E16')) != 0; };
  // Polls for up to 5 s. Xlib answers XKeysymToKeycode from a copy of the map kept per connection,
  // so the MappingNotify events must be taken and the copy refreshed, or bound() would stay true
  // after the keycodes were returned.
  for (auto end = std::chrono::steady_clock::now() + 5s; bound() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(50ms);
    XEvent skipped;
    while (XCheckTypedEvent(dpy_, MappingNotify, &skipped)) XRefreshKeyboardMapping(&skipped.xmapping);
  }
  EXPECT_FALSE(bound());
  w.drain();
  sendCombo({"ctrl", "a"});
  XEvent ev;
  ASSERT_TRUE(w.next(KeyPressMask, &ev));
  // Index 0 is the unshifted symbol. The modifier has to go down before the letter, or the window
  // would see a plain a.
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_Control_L));
  ASSERT_TRUE(w.next(KeyPressMask, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  // The server sets send_event on events made with XSendEvent; false shows that the key came as
  // real input.
  EXPECT_FALSE(ev.xkey.send_event);
}

// keyToTarget returns true when it has posted the key itself, and false when the key is left to
// injection or can't be posted.
TEST_F(DeskX11, KeysArePostedToABackgroundWindowButTheGameIsBroughtToFront) {
  TestWindow front(dpy_, "front", 0, 0, 300, 200), back(dpy_, "back", 400, 0, 300, 200);
  front.focus();
  back.drain();
  // The last argument is false for the press and true for the release.
  ASSERT_TRUE(keyToTarget(back.winId(), "a", false));
  ASSERT_TRUE(keyToTarget(back.winId(), "a", true));
  XEvent ev;
  ASSERT_TRUE(back.next(KeyPressMask, &ev));
  // Posted with XSendEvent, which can reach a window without giving it the focus; front is still
  // in front afterwards.
  EXPECT_TRUE(ev.xkey.send_event);
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  ASSERT_TRUE(back.next(KeyReleaseMask, &ev));
  EXPECT_EQ(foregroundWindow(), front.id());
  EXPECT_FALSE(keyToTarget(back.winId(), "!", false));
  EXPECT_FALSE(keyToTarget(front.winId(), "a", false));  // in front already: injected instead

  // The title alone makes this window the game, since it belongs to the same test program as the
  // others.
  TestWindow game(dpy_, "World of Warcraft", 0, 300, 300, 200);
  // Focus goes back to front first, so that the change of foreground below must come from
  // keyToTarget.
  front.focus();
  EXPECT_FALSE(keyToTarget(game.winId(), "a", false));
  EXPECT_EQ(foregroundWindow(), game.id());
}

TEST_F(DeskX11, ListsPickableWindowsWithTitleProgramAndSize) {
  TestWindow normal(dpy_, "一般 window", 10, 10, 320, 240), tiny(dpy_, "tiny", 10, 10, 100, 100);
  TestWindow tool(dpy_, "tool", 10, 10, 320, 240, TestWindow::tool);
  TestWindow mini(dpy_, "minimised", 10, 10, 320, 240, TestWindow::minimised);
  platform::ProcessSpec cmd;
  // xmessage sets a title outside Latin-1 (as COMPOUND_TEXT) only in a UTF-8 locale.
  cmd.program = "sh";
  // exec replaces the shell, so the process started here is xmessage itself and the kill at the
  // end reaches it.
  cmd.args = {"-c", "LC_ALL=C.UTF-8 exec xmessage -title '訊息 test' -geometry 400x150+600+300 hello"};
  cmd.output = platform::OutputMode::Discard;
  auto proc = platform::startProcess(cmd);
  ASSERT_TRUE(proc.ok()) << proc.err.text();
  // Both lookups return pointers into the list they are given, which go stale once the list is
  // assigned again.
  auto find = [](const std::vector<winInfo>& list, const std::string& id) -> const winInfo* {
    for (const auto& i : list)
      if (i.id == id) return &i;
    return nullptr;
  };
  auto byTitle = [](const std::vector<winInfo>& list, const std::string& title) -> const winInfo* {
    for (const auto& i : list)
      if (i.title == title) return &i;
    return nullptr;
  };
  std::vector<winInfo> list;
  // The new program needs time to show its window. Each try assigns list, so after success it
  // holds the snapshot that contains the title.
  ASSERT_TRUE(eventually([&] { return byTitle(list = listWindows(), "訊息 test") != nullptr; }, 5000ms));
  const winInfo* msg = byTitle(list, "訊息 test");
  EXPECT_EQ(msg->exe, "xmessage");
  EXPECT_EQ(msg->w, 400);
  EXPECT_EQ(msg->h, 150);
  const winInfo* n = find(list, normal.winId());
  ASSERT_NE(n, nullptr);
  // The program name has no extension here, and min is false.
  EXPECT_EQ(*n, (winInfo{normal.winId(), "一般 window", "host_tests", 320, 240, false}));
  const winInfo* m = find(list, mini.winId());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->min);
  EXPECT_EQ(find(list, tiny.winId()), nullptr);
  EXPECT_EQ(find(list, tool.winId()), nullptr);

  // With a manager's client list, only its windows are candidates.
  Window clients[] = {tiny.id(), mini.id()};
  Atom clientList = XInternAtom(dpy_, "_NET_CLIENT_LIST", False);
  // Xlib takes 32-bit properties as an array of longs, which is how Window is stored, so the array
  // can be passed as it is.
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), clientList, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(clients), 2);
  // Makes sure the server has the property before listWindows() looks for it.
  XSync(dpy_, False);
  list = listWindows();
  // Removed before the assertions: a failing one returns at once and would leave the property on
  // the display for later tests.
  XDeleteProperty(dpy_, DefaultRootWindow(dpy_), clientList);
  XSync(dpy_, False);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, mini.winId());
  proc.value->kill();
  proc.value->wait();
}

TEST_F(DeskX11, FitToTheAspectAndRestoreOnce) {
  TestWindow w(dpy_, "fit me", 30, 50, 500, 400);
  ASSERT_TRUE(fitWindow(w.winId(), 2));
  WinRect r;
  // Moving a window is asynchronous in X, so the place is polled. Aspect 2 on 1280 × 720 gives
  // 1280 × 640 with 40 above.
  ASSERT_TRUE(eventually([&] { return (r = winRect(w.id())).top == 40; }));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 680);
  // Asks a separate client too, so the result doesn't rest on winRect() alone.
  EXPECT_EQ(run("xwininfo", {"-id", std::to_string(w.id())}).find("-geometry 1280x640+0+40") != std::string::npos,
            true);
  ASSERT_TRUE(fitWindow(w.winId(), 1));  // a second fit keeps the first saved rectangle
  ASSERT_TRUE(restoreWindow(w.winId()));
  // The second fit left the window somewhere else, so left == 30 can't be a remnant of it.
  ASSERT_TRUE(eventually([&] { return (r = winRect(w.id())).left == 30; }));
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 530);
  EXPECT_EQ(r.bottom, 450);
  EXPECT_FALSE(restoreWindow(w.winId()));
  EXPECT_FALSE(fitWindow(w.winId(), 0.9));
  // The refused fit above must not have saved a rectangle, or this restore would succeed.
  EXPECT_FALSE(restoreWindow(w.winId()));
}

TEST_F(DeskX11, ClipboardRoundTripsWithOtherClients) {
  const std::string text = "剪貼簿 test";
  ASSERT_TRUE(setWinClipboard(text));
  // In X the owner of the selection hands out its text on request, so this also checks that other
  // programs get an answer.
  EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), text);
  EXPECT_EQ(getWinClipboard(), text);
  // Large texts go in pieces both ways.
  std::string big;
  // size() counts bytes, so the loop ends once the text passes 600,000 bytes, more than fits in
  // one ordinary transfer.
  for (int i = 0; big.size() < 600000; ++i) big += std::to_string(i) + "界 ";
  ASSERT_TRUE(setWinClipboard(big));
  // Compared inside EXPECT_TRUE, so a failure doesn't print both large texts.
  EXPECT_TRUE(run("xclip", {"-selection", "clipboard", "-o"}) == big);
  run("xclip", {"-selection", "clipboard", "-i"}, "x");
  // xclip goes on in the background as the new owner, so the change may take a moment to show.
  EXPECT_TRUE(eventually([] { return getWinClipboard() == "x"; }));
  // Too long for an argument: from a file.
  test::TempFolder dir;
  std::ofstream(dir.path() + "/big") << big;
  // The argument after the script becomes $0. Output goes to /dev/null because the xclip left
  // serving the selection would otherwise hold it open.
  run("sh", {"-c", "xclip -selection clipboard -i \"$0\" >/dev/null 2>&1", dir.path() + "/big"});
  std::string got;
  // Waits for the full length first; the message then shows how much arrived, and the content is
  // compared after it.
  EXPECT_TRUE(eventually([&] { return (got = getWinClipboard()).size() == big.size(); })) << got.size();
  EXPECT_TRUE(got == big);
  // The length of 3 keeps the zero in the string, and a text with a zero inside is refused.
  EXPECT_FALSE(setWinClipboard(std::string("a\0b", 3)));
}

TEST_F(DeskX11, ScreenSaverAndLogindMakeTheLockState) {
  test::TempFolder dir;
  std::string answerFile = dir.path() + "/answer";
  {
    // The block closes the file, so the script is fully written before it is run. It fails with 2
    // on arguments other than the expected query.
    std::ofstream script(dir.path() + "/loginctl");
    script << "#!/bin/sh\n[ \"$1 $2 $3 $4 $5\" = \"show-session 7 -p LockedHint --value\" ] || exit 2\ncat "
           << answerFile << "\n";
  }
  run("chmod", {"+x", dir.path() + "/loginctl"});
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string oldSession = platform::getEnv("XDG_SESSION_ID").value_or("");
  platform::setEnv("PATH", dir.path() + ":" + oldPath);
  platform::setEnv("XDG_SESSION_ID", "7");
  auto answer = [&](const char* text) {
    // The temporary stream closes at the end of the statement, so the answer is on disk before the
    // wait starts.
    std::ofstream(answerFile) << text;
    std::this_thread::sleep_for(1100ms);  // past the shared answer's second
  };

  answer("no\n");
  EXPECT_FALSE(isDeskLocked());
  // The first flag is the lock and the second says whether logind's answer was understood: no
  // gives false, true and yes gives true, true, while maybe gives false, false.
  EXPECT_EQ(sessionLocked(), (SessionLock{false, true}));
  EXPECT_FALSE(lockedNoPicture());
  EXPECT_EQ(deskWarning(), "");
  run("xset", {"s", "activate"});
  EXPECT_TRUE(eventually([] { return isDeskLocked(); }));
  EXPECT_FALSE(lockedNoPicture());  // saver on, session unlocked: the elevation-prompt row
  EXPECT_EQ(deskWarning().rfind("電腦跳出「系統管理員確認」", 0), 0u);
  answer("maybe\n");
  EXPECT_EQ(sessionLocked(), (SessionLock{false, false}));
  // With the saver on and no usable answer from logind, the screen is taken to be locked; a clear
  // no kept this false above.
  EXPECT_TRUE(lockedNoPicture());
  EXPECT_EQ(deskWarning(), lockedScreenWarning());
  run("xset", {"s", "reset"});
  answer("yes\n");
  // isDeskLocked() follows the saver and not logind: it turns false although the session now
  // reports locked, and that pair selects the clock warning.
  EXPECT_TRUE(eventually([] { return !isDeskLocked(); }));
  EXPECT_EQ(sessionLocked(), (SessionLock{true, true}));
  EXPECT_EQ(deskWarning().rfind("電腦是鎖定畫面（看得到時鐘）", 0), 0u);
  platform::setEnv("PATH", oldPath);
  // The next cases see no logind session, once the shared answer's second has passed.
  platform::setEnv("XDG_SESSION_ID", oldSession);
  std::this_thread::sleep_for(1100ms);
}

}  // namespace
}  // namespace host::desktop
