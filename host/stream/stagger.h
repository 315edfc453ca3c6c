#pragma once

#include <memory>

#include "base/signal.h"
#include "core/registry.h"

namespace host {

// The emulator stagger gate: at most one gated session start waits for its first picture at a time, and gated
// first pictures come at least streamTimes().gateGap apart. A holder that shows no picture within
// streamTimes().gateWait loses the gate.

// True when a start of this device with this stagger wish goes through the gate: an emulator that is not MuMu,
// with CORVANE_EMU_STAGGER exactly "1".
bool staggerApplies(const deviceFields& device, bool stagger);

// Waits for the gate and takes it; never fails. The token names this holder when it lets go.
std::shared_ptr<Signal> acquireStaggerGate();

// Lets the gate go. A holder that already lost the gate by timeout only wakes its own waiters.
void releaseStaggerGate(const std::shared_ptr<Signal>& token);

}  // namespace host
