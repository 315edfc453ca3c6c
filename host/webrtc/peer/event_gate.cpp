/*
 * Passes events to the owner until the gate shuts. Events hold mu_ shared while the owner's
 * handler runs, and shutting takes it exclusively, so it waits for running handlers; a handler
 * must therefore not shut the gate itself.
 */
#include "webrtc/peer/event_gate.h"

namespace host::webrtc {

void eventGate::state(std::string_view name) {
  std::shared_lock open(mu_);
  if (shut_ || name.empty() || !events_.onState) return;
  // Held through the call, so that handlers see changes in the order lastState_ took them.
  std::lock_guard order(stateMu_);
  if (name == lastState_) return;
  lastState_ = name;
  events_.onState(name);
}

void eventGate::data(std::string_view message) {
  std::shared_lock open(mu_);
  if (!shut_ && events_.onData) events_.onData(message);
}

void eventGate::keyRequest() {
  std::shared_lock open(mu_);
  if (!shut_ && events_.onKeyRequest) events_.onKeyRequest();
}

void eventGate::shutWith(std::string_view lastState) {
  std::unique_lock closing(mu_);
  // No state() runs meanwhile (they hold mu_ shared), so lastState_ needs no other lock here.
  if (!shut_ && events_.onState && lastState != lastState_) {
    lastState_ = lastState;
    events_.onState(lastState);
  }
  shut_ = true;
}

void eventGate::shut() {
  std::unique_lock closing(mu_);
  shut_ = true;
}

}  // namespace host::webrtc
