// leidian<N>.config's text; kept apart from where the file lives so that reading it can be fuzzed alone.
#include "emulators/ld_config.h"

namespace host {

namespace {
constexpr const char* kAdbKey = "basicSettings.adbDebug";
}  // namespace

std::optional<nlohmann::json> parseLdConfig(std::string_view text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

bool ldAdbOn(const nlohmann::json& config) {
  auto it = config.find(kAdbKey);
  if (it == config.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() == 1.0);
}

std::string ldConfigWithAdbOn(nlohmann::json config) {
  config[kAdbKey] = 1;
  return config.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host
