/*
 * Keeps the one shared settings object, built on the first call.
 */
#include "desktop/desk_times.h"

namespace host::desktop {

deskTiming& deskTimes() {
  static deskTiming t;
  return t;
}

}  // namespace host::desktop
