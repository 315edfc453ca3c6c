#pragma once

#include <gst/gst.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "webrtc/gst/event_gate.h"

namespace host::webrtc::gst {

// What one peer's GStreamer callbacks reach. Each callback holds a reference of its own, so the object lives
// until the last element that can call back is gone.
struct peerShared {
  explicit peerShared(rtcEvents events) : gate(std::move(events)) {}

  eventGate gate;
  std::mutex mu;
  std::condition_variable changed;
  bool gathered = false;  // guarded by mu: ICE gathering has completed
};

using sharedRef = std::shared_ptr<peerShared>;

// The reference a callback is registered with, and its release when the callback goes away.
inline gpointer newRef(const sharedRef& s) { return new sharedRef(s); }
inline peerShared& fromRef(gpointer data) { return **static_cast<sharedRef*>(data); }
inline void dropRef(gpointer data) { delete static_cast<sharedRef*>(data); }
inline void dropClosureRef(gpointer data, GClosure*) { dropRef(data); }

// Registers a signal handler that holds a reference to s.
inline void connectShared(gpointer instance, const char* signal, GCallback callback, const sharedRef& s) {
  g_signal_connect_data(instance, signal, callback, newRef(s), dropClosureRef, GConnectFlags(0));
}

}  // namespace host::webrtc::gst
