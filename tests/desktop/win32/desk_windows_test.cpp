// Window listing, fitting, the clipboard and injected input against the system itself: windows this test
// makes with CreateWindowExW, read back with the system's own calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "desktop/clipboard.h"
#include "desktop/input.h"
#include "desktop/window_fit.h"
#include "desktop/window_ops.h"
#include "desktop/windows_list.h"
#include "platform/win32/utf16.h"
#include "under_wine.h"

namespace host::desktop {
namespace {

// A borderless top-level window of this process, so its visible frame is its whole rectangle.
class TestWindow {
 public:
  // Chooses the extended style and the show command: tool adds WS_EX_TOOLWINDOW, minimised starts
  // the window as an icon.
  enum Kind { normal, tool, minimised };
  TestWindow(const wchar_t* title, int x, int y, int w, int h, Kind kind = normal) {
    // A function-local static is initialised once per process, so the class is registered for the
    // first window and its name reused for the later ones.
    static const wchar_t* kClass = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"DeskTestWindow";
      RegisterClassW(&wc);
      return L"DeskTestWindow";
    }();
    // A failure leaves hwnd_ null and nothing is thrown, so a test has to check hwnd() before it
    // relies on the window.
    hwnd_ = CreateWindowExW(kind == tool ? WS_EX_TOOLWINDOW : 0, kClass, title, WS_POPUP, x, y, w, h,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Not activated: under wine without a window manager, ending the active window waits 2 s for the focus.
    if (hwnd_) ShowWindow(hwnd_, kind == minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
  }
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  // One object owns the handle; a copy would call DestroyWindow on it a second time.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  WindowHandle handle() const { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd_)); }
  std::string winId() const { return fmt::format("w{}", handle()); }
  // Left, top, right and bottom in screen pixels; right and bottom are exclusive, so right - left
  // is the width.
  RECT rect() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
  }

 private:
  HWND hwnd_ = nullptr;
};

constexpr const char* kNoWindows = "CreateWindowExW failed: wine has no display for windows";

// The result points into the caller's vector and lasts as long as that does; null means the id
// isn't in it.
const winInfo* listed(const std::vector<winInfo>& list, const std::string& id) {
  for (const auto& i : list)
    if (i.id == id) return &i;
  return nullptr;
}

// The clipboard's text as the system holds it, without the code under test.
std::wstring rawClipboard() {
  // The bracketed markers keep a failed open and a missing text apart from an empty text, which
  // the round-trip test expects as L"".
  if (!OpenClipboard(nullptr)) return L"(not opened)";
  std::wstring text = L"(none)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The clipboard owns this memory: it is locked, copied up to its terminator and unlocked, but
    // not freed.
    if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = units;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// ASSERT_TRUE needs a void function, and its failure leaves this helper, not the test that called
// it.
void putRawClipboard(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // One unit more than the text, as CF_UNICODETEXT is read up to a terminating zero.
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(mem), text.c_str(), bytes);
  GlobalUnlock(mem);
  // Once the call succeeds the system owns mem, so there is no GlobalFree.
  EXPECT_TRUE(SetClipboardData(CF_UNICODETEXT, mem));
  CloseClipboard();
}

// Four windows differ in one respect each, size, style or state, so a wrong listing points at the
// rule that failed.
TEST(DeskWin32, ListsNormalAndMinimisedWindowsButNotToolOrTinyOnes) {
  TestWindow normal(L"一般 window", 10, 10, 320, 240), tiny(L"tiny", 10, 10, 100, 100);
  TestWindow toolWin(L"tool", 10, 10, 320, 240, TestWindow::tool);
  TestWindow mini(L"縮小 window", 10, 10, 320, 240, TestWindow::minimised);
  // A missing window skips the test under wine alone; on Windows the ASSERT_NE below makes it a
  // failure.
  if (!normal.hwnd() && test::runningUnderWine()) GTEST_SKIP() << kNoWindows;
  for (const TestWindow* w : {&normal, &tiny, &toolWin, &mini}) ASSERT_NE(w->hwnd(), nullptr) << GetLastError();
  ASSERT_TRUE(IsIconic(mini.hwnd()));

  std::vector<winInfo> list = listWindows();
  const winInfo* n = listed(list, normal.winId());
  ASSERT_NE(n, nullptr);
  // The borderless window reports exactly the 320 × 240 it was made with, and the closing false is
  // its min flag.
  EXPECT_EQ(*n, (winInfo{normal.winId(), "一般 window", "host_tests.exe", 320, 240, false}));
  const winInfo* m = listed(list, mini.winId());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "縮小 window");
  EXPECT_TRUE(m->min);
  EXPECT_EQ(listed(list, tiny.winId()), nullptr);
  EXPECT_EQ(listed(list, toolWin.winId()), nullptr);
}

// Runs the whole sequence for both states: fit, fit again, restore, then a restore and a fit that
// must both be refused.
TEST(DeskWin32, FitsNormalAndMinimisedWindowsToTheAspectAndRestoresOnce) {
  for (auto kind : {TestWindow::normal, TestWindow::minimised}) {
    SCOPED_TRACE(kind == TestWindow::normal ? "normal" : "minimised");
    TestWindow w(L"fit me", 30, 50, 500, 400, kind);
    if (!w.hwnd() && test::runningUnderWine()) GTEST_SKIP() << kNoWindows;
    ASSERT_NE(w.hwnd(), nullptr) << GetLastError();
    // Computed from the real work area, because the screen and its taskbar differ between
    // machines.
    std::optional<WinRect> want = fitRect(workArea(), 2);
    ASSERT_TRUE(want);
    ASSERT_TRUE(fitWindow(w.winId(), 2));
    // Fitting an icon has to bring the window back to normal first, or the new rectangle wouldn't
    // show.
    EXPECT_FALSE(IsIconic(w.hwnd()));
    RECT r = w.rect();
    EXPECT_EQ(r.left, want->left);
    EXPECT_EQ(r.top, want->top);
    EXPECT_EQ(r.right, want->right);
    EXPECT_EQ(r.bottom, want->bottom);
    ASSERT_TRUE(fitWindow(w.winId(), 1));  // a second fit keeps the first saved rectangle
    ASSERT_TRUE(restoreWindow(w.winId()));
    r = w.rect();
    // The rectangle from before the first fit: 30 + 500 = 530 and 50 + 400 = 450. For the
    // minimised window this is its normal place, not the icon's.
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 530);
    EXPECT_EQ(r.bottom, 450);
    // The first restore used up the saved rectangle, so there is nothing left to go back to.
    EXPECT_FALSE(restoreWindow(w.winId()));
    EXPECT_FALSE(fitWindow(w.winId(), 3.5));
    EXPECT_EQ(w.rect().right, 530) << "a refused aspect changes nothing";
  }
}

TEST(DeskWin32, ClipboardRoundTripsNonAsciiTextAsUtf16) {
  const std::string text = "剪貼簿 test 😀";
  ASSERT_TRUE(setWinClipboard(text));
  EXPECT_EQ(rawClipboard(), platform::win32::toWide(text));
  EXPECT_EQ(getWinClipboard(), text);

  // The other direction: text placed with system calls alone must come back as UTF-8.
  putRawClipboard(L"別的程式 é 🎉");
  EXPECT_EQ(getWinClipboard(), "別的程式 é 🎉");

  ASSERT_TRUE(setWinClipboard(""));
  EXPECT_EQ(rawClipboard(), L"") << "an empty text is still a text";
  EXPECT_EQ(getWinClipboard(), "");
  // The explicit length keeps the zero inside the string. CF_UNICODETEXT would end at it and lose
  // the b, so the text is refused and the earlier empty one stays.
  EXPECT_FALSE(setWinClipboard(std::string("a\0b", 3)));
  EXPECT_EQ(rawClipboard(), L"");
}

TEST(DeskWin32, AbsoluteMouseEventsMoveTheCursorOverTheVirtualDesk) {
  VirtualScreen screen = virtualScreen();
  ASSERT_GT(screen.w, 0);
  struct Row {
    double x, y;
  } rows[] = {{0.5, 0.5}, {0.1, 0.8}, {1, 1}, {0, 0}};
  // Sends the fractions of the whole desk, then asks the system where the cursor went.
  for (const Row& r : rows) {
    sendMouse(kMouseMove, 0, r.x, r.y);
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    // The system spreads 0..65535 over the pixels; its rounding may differ by one.
    auto pixel = [](double f, int origin, int size) { return origin + std::min(size - 1, int(f * size)); };
    // On a desk 1280 wide starting at 0, 0.5 gives 640, and 1 gives 1280 cut to the last pixel,
    // 1279. The origin is added because the virtual desk can start left of or above the primary
    // screen.
    EXPECT_NEAR(at.x, pixel(r.x, screen.x, screen.w), 1) << r.x;
    EXPECT_NEAR(at.y, pixel(r.y, screen.y, screen.h), 1) << r.y;
  }
}

}  // namespace
}  // namespace host::desktop
