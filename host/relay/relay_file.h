#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "relay/relay_state.h"

namespace host {

// relay.json: one relayConf as a compact JSON object, keys "relay", "hostId", "secret" in that order.

// The file's text for conf.
std::string relayFileText(const relayConf& conf);

// The record in the file at path; an empty record when the file is missing, unreadable or not such a record
// (a member of another type than string counts as not such a record).
relayConf readRelayFile(const std::string& path);
// The same from the file's text.
relayConf parseRelayFile(std::string_view text);

// Creates or replaces the file as a whole, readable and writable by the current user only.
Error writeRelayFile(const std::string& path, const relayConf& conf);

}  // namespace host
