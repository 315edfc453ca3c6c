#pragma once

#include <optional>
#include <string>

#include "net/http.h"

namespace host {

// The first message of "/wsaudio": what the binary messages after it carry.
inline constexpr const char* audioHello = R"({"t":"hello","codec":"aac-adts","rate":48000,"ch":2})";

// The emulator whose sound alone a listener wants: the whole value a decimal integer of an emulator's device
// index (0-99, 200-399; phones have no mixer session of their own); nothing otherwise.
std::optional<int> soloIndexParam(const std::string& value);

// "/wsaudio": one listener of the desktop's sound.
void handleAudio(net::Response& w, net::Request& r);

}  // namespace host
