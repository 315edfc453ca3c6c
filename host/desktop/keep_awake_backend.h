#pragma once

namespace host::desktop {

// Backends: asks the system to keep the display (and on Windows the system) awake while the calling thread
// and process live; false when the request failed.
bool requestKeepAwake();

}  // namespace host::desktop
