#pragma once

#include <functional>
#include <string>

#include "base/buffered_reader.h"

namespace host {

// Largest clipboard text a device message may carry.
constexpr std::uint32_t maxDeviceClipboard = 1048576;

// Reads device messages (clipboard, clipboard acknowledgement, UHID output) until the stream fails or holds
// something else; onClipboard gets every clipboard text.
void readDeviceMessages(BufferedReader& in, const std::function<void(const std::string&)>& onClipboard);

}  // namespace host
