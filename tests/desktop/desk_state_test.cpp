#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/clipboard_text.h"
#include "desktop/lock_state.h"
#include "desktop/paste_flood.h"
#include "desktop/window_focus.h"
#include "log_capture.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

TEST(PasteFlood, SixthSamePasteWithinTenSecondsIsRefusedAndAnotherTextResets) {
  test::LogCapture log;
  PasteLimiter limiter;
  auto t0 = PasteLimiter::Clock::time_point{} + 100s;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.refuse("abc", t0 + i * 1s)) << i;
  EXPECT_TRUE(limiter.refuse("abc", t0 + 5s));   // sixth
  EXPECT_TRUE(limiter.refuse("abc", t0 + 6s));   // seventh, refused silently
  // The first paste is 10 s old at t0 + 10 s: four remain, so one more goes through.
  EXPECT_FALSE(limiter.refuse("abc", t0 + 10s));
  EXPECT_TRUE(limiter.refuse("abc", t0 + 10s + 1ms));
  // Another text in between starts again.
  EXPECT_FALSE(limiter.refuse("xyz", t0 + 11s));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.refuse("abc", t0 + 11s)) << i;
  EXPECT_TRUE(limiter.refuse("abc", t0 + 11s));
  const std::string line = "貼上太頻繁（10 秒內同一段字超過 5 次），先擋掉：\"abc\"";
  // One line per run of refusals: the first run (sixth and seventh), the one after the window moved, and
  // the one after the reset.
  EXPECT_EQ(log.count(line), 3u);
}

TEST(FocusGate, OneTryPerWindowEverySevenTenths) {
  FocusGate gate;
  auto t0 = FocusGate::Clock::time_point{} + 50s;
  EXPECT_TRUE(gate.allow(1, t0));
  EXPECT_FALSE(gate.allow(1, t0 + 300ms));
  EXPECT_TRUE(gate.allow(2, t0 + 300ms));  // windows are counted apart
  EXPECT_FALSE(gate.allow(1, t0 + 699'999'999ns));
  EXPECT_TRUE(gate.allow(1, t0 + 700ms));
  EXPECT_FALSE(gate.allow(1, t0 + 1s));  // the refused try did not count, the allowed one did
  EXPECT_TRUE(gate.allow(1, t0 + 1400ms));
}

// A WTSINFOEX record as the system lays it out: the level at 0, then (after 4 bytes of padding) the level-1
// record's session id at 8, its connection state at 12 and its session flags at 16.
std::vector<std::byte> wtsInfo(std::uint32_t level, std::int32_t state, std::int32_t flags, size_t size = 24) {
  std::vector<std::byte> b(size);
  std::uint32_t sessionId = 1;
  if (size >= 4) std::memcpy(b.data(), &level, 4);
  if (size >= 12) std::memcpy(b.data() + 8, &sessionId, 4);
  if (size >= 16) std::memcpy(b.data() + 12, &state, 4);
  if (size >= 20) std::memcpy(b.data() + 16, &flags, 4);
  return b;
}

TEST(SessionLock, ReadFromTheLevelOneRecord) {
  constexpr std::int32_t active = 0, disconnected = 4, lock = 0, unlock = 1;
  struct Row {
    std::vector<std::byte> info;
    SessionLock want;
  } rows[] = {{wtsInfo(1, active, unlock), {false, true}},       {wtsInfo(1, active, lock), {true, true}},
              {wtsInfo(1, disconnected, unlock), {false, true}}, {wtsInfo(1, disconnected, lock), {true, true}},
              {wtsInfo(1, active, -1), {false, false}},          {wtsInfo(2, active, unlock), {false, false}},
              {wtsInfo(1, active, unlock, 20), {false, true}},   {wtsInfo(1, active, unlock, 19), {false, false}},
              {{}, {false, false}}};
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(sessionLockFromInfo(rows[i].info), rows[i].want) << i;
}

TEST(DeskWarning, FirstMatchingRowWins) {
  const SessionLock locked{true, true}, unlocked{false, true}, unknown{false, false};
  struct Row {
    bool desk;
    SessionLock session;
    bool elevated;
    const char* starts;  // empty: no warning
  } rows[] = {
      {true, locked, true, "電腦螢幕已鎖定"},  {true, unknown, false, "電腦螢幕已鎖定"},
      {true, unlocked, true, "電腦跳出「系統管理員確認」"}, {false, locked, true, "電腦是鎖定畫面（看得到時鐘）"},
      {false, unlocked, true, "最前面是「系統管理員」視窗"}, {false, unknown, true, "最前面是「系統管理員」視窗"},
      {false, unknown, false, ""}, {false, unlocked, false, ""},
  };
  for (const Row& r : rows) {
    std::string text = deskWarningText(r.desk, r.session, r.elevated);
    if (*r.starts == 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text.rfind(r.starts, 0), 0u) << text;
    }
  }
  EXPECT_EQ(deskWarningText(true, unknown, false), lockedScreenWarning());
  EXPECT_NE(lockedScreenWarning().find("並關閉螢幕保護程式"), std::string::npos);
}

TEST(LockDebounce, ChangesShowAfterTwoConsecutiveTicks) {
  struct Row {
    bool start;
    std::vector<bool> ticks;
    std::vector<int> shown;  // -1 nothing, 0 or 1 the state shown at that tick
  } rows[] = {
      {false, {true, true, true}, {-1, 1, -1}},
      {false, {true, false, true, false}, {-1, -1, -1, -1}},  // a flicker under a second
      {true, {false, false, true, true}, {-1, 0, -1, 1}},
      {false, {false, true, false, true, true}, {-1, -1, -1, -1, 1}},
  };
  for (const Row& r : rows) {
    LockDebounce d(r.start);
    std::vector<int> got;
    for (bool t : r.ticks) {
      auto change = d.tick(t);
      got.push_back(change ? int(*change) : -1);
    }
    EXPECT_EQ(got, r.shown);
  }
}

TEST(ClipboardCut, StopsAtZeroAndAtTheUnitLimitWithoutSplitting) {
  EXPECT_EQ(clipboardCut(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(clipboardCut("abcdef", 4), "abcd");
  // The emoji needs two units: with three allowed, it does not fit after two letters.
  EXPECT_EQ(clipboardCut("ab\xF0\x9F\x98\x80", 3), "ab");
  EXPECT_EQ(clipboardCut("ab\xF0\x9F\x98\x80", 4), "ab\xF0\x9F\x98\x80");
  EXPECT_EQ(clipboardCut("\xE4\xB8\x96\xE7\x95\x8C", 1), "\xE4\xB8\x96");
  EXPECT_EQ(clipboardCut("\xE4\xB8", 5), "\xE4\xB8");  // a cut-off sequence counts byte by byte
  EXPECT_EQ(clipboardCut(std::string("ab\xE9" "1\0z", 6), 10), "ab\xE9" "1");  // a bad lead hides no zero
  std::string big(kClipboardMaxUnits + 10, 'x');
  EXPECT_EQ(clipboardCut(big).size(), kClipboardMaxUnits);
}

TEST(MapTarget, WindowFractionsBecomeVirtualDeskFractions) {
  WinRect rect{100, 50, 500, 350, true};
  VirtualScreen desk{-1920, 0, 3840, 1080};
  DeskPoint p = mapIntoDesk(rect, desk, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(p.x, (100 + 200 + 1920) / 3840.0);
  EXPECT_DOUBLE_EQ(p.y, 200 / 1080.0);
  DeskPoint outside = mapIntoDesk(rect, desk, 2, -1);  // not clamped
  EXPECT_DOUBLE_EQ(outside.x, (100 + 800 + 1920) / 3840.0);
  EXPECT_DOUBLE_EQ(outside.y, -250 / 1080.0);
  DeskPoint bad = mapIntoDesk(WinRect{10, 10, 5, 5, false}, desk, 0.3, 0.7);
  EXPECT_DOUBLE_EQ(bad.x, 0.3);
  EXPECT_DOUBLE_EQ(bad.y, 0.7);
  EXPECT_EQ(mapTarget("", true, 0.25, 0.75).x, 0.25);
  EXPECT_EQ(mapTarget("w0", false, 0.25, 0.75).y, 0.75);
}

}  // namespace
}  // namespace host::desktop
