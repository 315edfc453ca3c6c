#include "desktop/lock_state.h"

namespace host::desktop {

bool lockedNoPicture() {
  if (!isDeskLocked()) return false;
  SessionLock s = sessionLocked();
  return s.locked || !s.ok;
}

std::string deskWarning() {
  bool desk = isDeskLocked();
  SessionLock session = sessionLocked();
  // The elevation test only matters when no lock row applies.
  std::string text = deskWarningText(desk, session, false);
  if (!text.empty()) return text;
  return deskWarningText(desk, session, foregroundElevated());
}

}  // namespace host::desktop
