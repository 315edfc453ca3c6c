#pragma once

namespace host::desktop {

// Whether low quality is in force; a low request older than deskTimes().lowExpiry lapses here.
bool deskLowQ();

// Asks for low (true) or normal quality. True when the level changed and the running capture must restart;
// at most one switch per deskTimes().qualityGap, later requests in the gap are dropped.
bool setDeskQ(bool low);

// Tests: back to normal quality with no request or switch remembered.
void resetDeskQuality();

}  // namespace host::desktop
