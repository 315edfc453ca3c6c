#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webrtc/ice/net_address.h"

namespace host::webrtc {

// A Binding request to a STUN server (no credentials) and the address it saw us at: the server-reflexive
// candidate of the socket the request went out on.
struct srflxRequest {
  std::string datagram;
  std::array<std::uint8_t, 12> transaction;
};
srflxRequest makeSrflxRequest();  // a fresh random transaction id each time

// The XOR-MAPPED-ADDRESS of a Binding success answering req (its transaction id); nullopt for anything else,
// including a mismatched fingerprint when the server added one.
std::optional<netAddress> srflxAnswer(const srflxRequest& req, std::string_view datagram);

}  // namespace host::webrtc
