// Files the host reads back that other programs or people may have written: relay.json, swenc.json,
// wowdirs.json, the add-on's Fernpost.toc and LDPlayer's leidian<N>.config. The first byte picks the reader,
// the rest is the file's text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emulators/ld_config.h"
#include "game/addon_version.h"
#include "game/wowdirs_file.h"
#include "relay/relay_file.h"
#include "stream/swenc_file.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      // What is read back is what would be written: the file's own text reads as the same registration.
      relayConf conf = parseRelayFile(text);
      relayConf again = parseRelayFile(relayFileText(conf));
      if (!conf.HostID.empty() &&
          (again.HostID != conf.HostID || again.Secret != conf.Secret || again.Relay != conf.Relay))
        std::abort();
      break;
    }
    case 1:
      for (const auto& serial : parseSwEncFile(text))
        if (serial.size() > text.size()) std::abort();
      break;
    case 2:
      (void)parseWowDirsFile(text);
      break;
    case 3: {
      std::string version = fnpTocVersion(text);
      if (version.empty() || version.find_first_of(" \t\r\n") != std::string::npos) std::abort();
      break;
    }
    case 4:
      // A configuration the switch is turned on in must read back as a configuration with it on.
      if (auto config = parseLdConfig(text); config && !ldAdbOn(*config)) {
        auto edited = parseLdConfig(ldConfigWithAdbOn(*config));
        if (!edited || !ldAdbOn(*edited)) std::abort();
      }
      break;
  }
  return 0;
}
