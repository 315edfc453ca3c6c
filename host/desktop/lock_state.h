#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host::desktop {

// The session's lock state; ok is false when it cannot be read.
struct SessionLock {
  bool locked = false;
  bool ok = false;
  bool operator==(const SessionLock&) const = default;
};

// Backends: the input desktop is not the user's own (lock, sign-in or elevation prompt), or none shows.
bool isDeskLocked();
// Backends: the session's lock state.
SessionLock sessionLocked();
// Backends: the foreground window belongs to an elevated process while this one is not.
bool foregroundElevated();

// The picture is gone: the input desktop is not the user's and the session is locked or unknown.
bool lockedNoPicture();

// Where the session flags sit in a WTSINFOEX record: the level (4 bytes), padding to the level-1 record's
// 8-byte alignment (it holds 64-bit times), then the session id, the session state and the flags. The Windows
// backend checks this against the structure itself.
inline constexpr std::size_t kSessionFlagsOffset = 16;

// The lock state from the bytes of a WTSINFOEX record: level 1 with session flags 0 (locked) or 1 (unlocked);
// anything else, or fewer than 20 bytes, is not ok.
SessionLock sessionLockFromInfo(std::span<const std::byte> info);

// The warning row for a state, first match wins; empty when nothing stands in the way.
std::string deskWarningText(bool deskLocked, SessionLock session, bool elevatedForeground);
// The current warning.
std::string deskWarning();

// The row shown for a locked screen with no picture (the first warning row).
const std::string& lockedScreenWarning();

// Shows a change of the lock state only after two consecutive ticks agree on it, so a flicker of under a
// second is never shown.
class LockDebounce {
 public:
  explicit LockDebounce(bool shown) : shown_(shown), candidate_(shown) {}
  // One tick's reading; the new state when it is to be shown now.
  std::optional<bool> tick(bool now);
  bool shown() const { return shown_; }

 private:
  bool shown_;
  bool candidate_;
  int count_ = 0;
};

}  // namespace host::desktop
