#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace host::pulse {

// The default output device as the sound server describes it.
struct sinkInfo {
  std::uint32_t index = 0;
  std::string monitorSource;
  pa_sample_spec sample{};
  pa_channel_map channels{};
};

// A connection to the sound server driven by a main loop of its own, on the thread that uses it (the
// server named by PULSE_SERVER, else the user's). Closed when the object goes away.
class connection {
 public:
  connection();
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  Error connect();
  // The name of the default sink; empty when the server has none.
  Result<std::string> defaultSinkName();
  Result<sinkInfo> sink(const std::string& name);

  // Runs the main loop until done() holds or the connection fails; an error after the time limit too.
  Error runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits for an operation to finish and drops it; an error when it was not made.
  Error finish(pa_operation* op);
  // Handles what has arrived without waiting; false once the connection failed.
  bool poll();
  // The server's last error as text.
  Error lastError(const char* what) const;

  pa_context* context() const { return context_; }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace host::pulse
