// The add-on manifest the maker's web site serves (version, package address, digest, notes).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "game/addon_manifest.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = fnpParseManifest(text);
  if (!m.ok()) return 0;
  // An accepted manifest always names a version and a package.
  if (m.value.Version.empty() || m.value.URL.empty()) __builtin_trap();
  // Written back out and read again, it gives the same fields.
  Json again = {
      {"version", m.value.Version}, {"url", m.value.URL}, {"sha256", m.value.SHA256}, {"notes", m.value.Notes}};
  auto back = fnpParseManifest(jsonWrite(again));
  if (!back.ok() || back.value.Version != m.value.Version || back.value.URL != m.value.URL ||
      back.value.SHA256 != m.value.SHA256 || back.value.Notes != m.value.Notes)
    __builtin_trap();
  return 0;
}
