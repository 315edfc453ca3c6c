// What the update check reads from the vendor's API (the manifest and its version text) and the pair code the
// relay sends before it reaches the browser's command line.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/account.h"
#include "shell/update.h"
#include "shell/update_manifest.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = parseManifest(text)) {
    (void)newer(m->version, "0.6.17");
    (void)validPairCode(m->url);
  }
  (void)newer(text, "0.6.17");
  // Comparing with itself is never newer, whatever the text.
  if (newer(text, text)) __builtin_trap();
  (void)validPairCode(std::string(text));
  return 0;
}
