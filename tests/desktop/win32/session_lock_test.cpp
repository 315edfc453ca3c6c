// The session lock reader against the record as the Windows structure lays it out (its own offsets, its
// alignment), not a layout the test supposes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <span>

#include "desktop/lock_state.h"
#include "desktop/win32/wts_info_ex.h"

namespace host::desktop {
namespace {

SessionLock readRecord(INT state, LONG flags, DWORD level = 1) {
  WtsInfoEx info{};
  info.Level = level;
  info.Data.WTSInfoExLevel1.SessionId = 1;
  info.Data.WTSInfoExLevel1.SessionState = state;
  info.Data.WTSInfoExLevel1.SessionFlags = flags;
  return sessionLockFromInfo(std::as_bytes(std::span(&info, 1)));
}

TEST(SessionLockWin32, TheFlagsAreReadWhereTheStructureHasThem) {
  EXPECT_EQ(offsetof(WtsInfoEx, Data.WTSInfoExLevel1.SessionFlags), kSessionFlagsOffset);
  constexpr INT active = 0, disconnected = 4;
  constexpr LONG lock = 0, unlock = 1;
  EXPECT_EQ(readRecord(active, unlock), (SessionLock{false, true}));
  EXPECT_EQ(readRecord(active, lock), (SessionLock{true, true}));
  EXPECT_EQ(readRecord(disconnected, unlock), (SessionLock{false, true}));
  EXPECT_EQ(readRecord(active, unlock, 2), (SessionLock{false, false}));
}

TEST(SessionLockWin32, ThisSignedInSessionIsNotReportedLocked) {
  // The test runs in a signed-in, unlocked session (or under wine, which may not answer the query at all).
  SessionLock now = sessionLocked();
  EXPECT_FALSE(now.ok && now.locked);
}

}  // namespace
}  // namespace host::desktop
