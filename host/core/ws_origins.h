#pragma once

#include <string>
#include <vector>

namespace host {

// The origins whose pages may open the phone WebSockets ("/ws", "/wsdesk", "/wsaudio"): the fixed ones, and
// the relay's own (the host of relayUrl), whose web client opens them over the quick tunnel.
std::vector<std::string> phoneWsOrigins(const std::string& relayUrl);

// The same for the -relay option in force.
std::vector<std::string> phoneWsOrigins();

}  // namespace host
