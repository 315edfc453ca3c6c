// The "/wsaudio" query's solo index; kept apart from the handler so that it can be fuzzed alone.
#include "audio/audio_handler.h"
#include "base/strings.h"

namespace host {

std::optional<int> soloIndexParam(const std::string& value) {
  auto n = parseInt(value);
  if (!n) return std::nullopt;
  if ((*n >= 0 && *n <= 99) || (*n >= 200 && *n <= 399)) return int(*n);
  return std::nullopt;
}

}  // namespace host
