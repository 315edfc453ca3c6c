#include "webrtc/sctp/callback_gate.h"

namespace host::webrtc {

bool callbackGate::enter(kind k) {
  std::lock_guard lock(mu_);
  if (k == kind::work) {
    if (!workOpen_) return false;
    ++work_;
  } else {
    if (!outputOpen_) return false;
    ++output_;
  }
  return true;
}

void callbackGate::leave(kind k) {
  {
    std::lock_guard lock(mu_);
    (k == kind::work ? work_ : output_) -= 1;
  }
  idle_.notify_all();
}

void callbackGate::stopWork() {
  std::unique_lock lock(mu_);
  workOpen_ = false;
  idle_.wait(lock, [&] { return work_ == 0; });
}

void callbackGate::stopOutput() {
  std::unique_lock lock(mu_);
  outputOpen_ = false;
  idle_.wait(lock, [&] { return output_ == 0; });
}

bool callbackGate::working() const {
  std::lock_guard lock(mu_);
  return workOpen_;
}

}  // namespace host::webrtc
