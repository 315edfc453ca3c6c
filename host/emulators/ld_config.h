#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// An LDPlayer instance's leidian<N>.config: a JSON object, read into the sorted JSON type because the file is
// rewritten with its keys sorted. Nothing for any other text.
std::optional<nlohmann::json> parseLdConfig(std::string_view text);
// Whether its ADB switch ("basicSettings.adbDebug") is on: true or 1.
bool ldAdbOn(const nlohmann::json& config);
// The configuration with the switch on and every other value kept, as the file's new text.
std::string ldConfigWithAdbOn(nlohmann::json config);

}  // namespace host
