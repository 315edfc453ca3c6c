#pragma once

#include <condition_variable>
#include <mutex>

namespace host::webrtc {

// Lets calls into an association and usrsctp's callbacks out of it run until it closes, and lets close wait
// for those under way. Two kinds: work (calls, deliveries, the owner's callbacks) stops first, so closing
// can still send the ABORT; output stops last.
class callbackGate {
 public:
  enum class kind { work, output };

  // Holds the gate open for one call or callback; false (and nothing held) once that kind has stopped.
  class pass {
   public:
    pass(callbackGate& gate, kind k) : gate_(gate), kind_(k), held_(gate.enter(k)) {}
    ~pass() {
      if (held_) gate_.leave(kind_);
    }
    pass(const pass&) = delete;
    pass& operator=(const pass&) = delete;
    explicit operator bool() const { return held_; }

   private:
    callbackGate& gate_;
    kind kind_;
    bool held_;
  };

  // Stops work and waits for the work under way. Never call while holding a pass of kind work.
  void stopWork();
  // Stops output and waits for the output under way.
  void stopOutput();
  bool working() const;

 private:
  bool enter(kind k);
  void leave(kind k);

  mutable std::mutex mu_;
  std::condition_variable idle_;
  bool workOpen_ = true, outputOpen_ = true;
  int work_ = 0, output_ = 0;
};

}  // namespace host::webrtc
