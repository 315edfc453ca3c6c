#include "webrtc/gst/gst_runtime.h"

#include <gst/gst.h>

#include <mutex>

namespace host::webrtc::gst {

const std::string& gstMissingElement() {
  static std::once_flag once;
  static std::string missing;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    // webrtcbin loads the others only when a connection needs them, so check them all up front.
    for (const char* name : {"webrtcbin", "nicesrc", "rtph264pay", "appsrc", "dtlssrtpenc", "sctpenc"}) {
      GstElementFactory* f = gst_element_factory_find(name);
      if (!f) {
        missing = name;
        return;
      }
      gst_object_unref(f);
    }
  });
  return missing;
}

}  // namespace host::webrtc::gst
