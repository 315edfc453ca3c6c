#pragma once

namespace host::desktop {

// Start-up: unless CORVANE_NO_KEEPAWAKE is exactly "1", keeps the display on for the life of the process.
void startKeepAwake();

}  // namespace host::desktop
