#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace host {

// The volume control of one mixer session.
class sessionVolume {
 public:
  virtual ~sessionVolume() = default;
  virtual Result<bool> muted() = 0;
  virtual Error setMute(bool mute) = 0;
};

// Calls visit(process id, exeName of it, volume) for every audio session of the default output device.
// Nothing when the sound system cannot be reached; a session whose details cannot be had is passed over.
using sessionVisit = std::function<void(std::uint32_t pid, const std::string& name, sessionVolume& volume)>;
void forEachSession(const sessionVisit& visit);

// The lower-case file name of a process's program, with its extension; empty when it cannot be had.
std::string exeName(std::uint32_t pid);

}  // namespace host
