#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webrtc/ice/net_address.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {

// The values of the attributes ICE reads and writes. Readers give nullopt for a value of the wrong size or form.

// XOR-MAPPED-ADDRESS: family, port and address xor'd with the cookie (and, for IPv6, the transaction id).
std::string xorAddressValue(const netAddress& addr, const stunTransaction& transaction);
std::optional<netAddress> readXorAddress(std::string_view value, const stunTransaction& transaction);

// PRIORITY (32 bits), ICE-CONTROLLED / ICE-CONTROLLING (the 64-bit tie-breaker).
std::string u32Value(std::uint32_t v);
std::string u64Value(std::uint64_t v);
std::optional<std::uint32_t> readU32(std::string_view value);
std::optional<std::uint64_t> readU64(std::string_view value);

// ERROR-CODE: class and number (300..699) and a reason phrase.
std::string errorCodeValue(int code, std::string_view reason);
std::optional<int> readErrorCode(std::string_view value);

}  // namespace host::webrtc
