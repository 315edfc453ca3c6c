/*
 * Turns lock readings into decisions without calling the system. Raw session bytes become a
 * SessionLock, which together with two flags picks one warning text, and a separate debouncer
 * holds back a change until a second tick confirms it.
 */
#include "desktop/lock_state.h"

#include <cstring>

namespace host::desktop {

SessionLock sessionLockFromInfo(std::span<const std::byte> info) {
  // Both copies below stay inside the record only from 16 + 4 = 20 bytes on.
  if (info.size() < kSessionFlagsOffset + 4) return {};
  std::uint32_t level = 0;
  std::int32_t flags = 0;
  std::memcpy(&level, info.data(), 4);
  std::memcpy(&flags, info.data() + kSessionFlagsOffset, 4);
  if (level != 1) return {};
  if (flags == 0) return {true, true};
  if (flags == 1) return {false, true};
  return {};
}

const std::string& lockedScreenWarning() {
  static const std::string text =
      "電腦螢幕已鎖定，遠端看不到畫面。請到電腦解鎖；避免再發生：Windows 設定 → 帳戶 → 登入選項 →「如果你已離開，"
      "Windows 何時應該要求你重新登入」選「永不」，並關閉螢幕保護程式";
  return text;
}

std::string deskWarningText(bool deskLocked, SessionLock session, bool elevatedForeground) {
  bool knownLocked = session.ok && session.locked;
  bool knownUnlocked = session.ok && !session.locked;
  // An unreadable session counts as locked here, so the UAC row needs a session known to be
  // unlocked.
  if (deskLocked && !knownUnlocked) return lockedScreenWarning();
  if (deskLocked) return "電腦跳出「系統管理員確認」視窗（UAC），遠端看不到也點不到，請在電腦前按「是／否」";
  if (knownLocked)
    return "電腦是鎖定畫面（看得到時鐘）：手機按任何鍵或點畫面，電腦會跳出密碼框、遠端就看不到畫面了。請到電腦前解鎖；"
           "避免再發生：Windows 設定 → 帳戶 → 登入選項 →「如果你已離開，Windows 何時應該要求你重新登入」選「永不」";
  if (elevatedForeground) return "最前面是「系統管理員」視窗，遠端點不到它（請在電腦前關掉或切換）";
  return {};
}

std::optional<bool> LockDebounce::tick(bool now) {
  if (now == shown_) {
    candidate_ = shown_;
    count_ = 0;
    return std::nullopt;
  }
  // With shown_ false, the readings true, false, true show nothing, because the false resets
  // count_.
  if (now != candidate_) {
    candidate_ = now;
    count_ = 1;
  } else {
    ++count_;
  }
  if (count_ < 2) return std::nullopt;
  shown_ = now;
  candidate_ = now;
  count_ = 0;
  return now;
}

}  // namespace host::desktop
