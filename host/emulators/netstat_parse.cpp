// Reading "netstat -ano"; kept apart from the cached lookups that run it.
#include "base/strings.h"
#include "emulators/netstat.h"

namespace host {

listenerTable parseNetstat(const std::string& text) {
  listenerTable t;
  for (const auto& line : split(text, '\n')) {
    auto f = fields(line);
    if (f.size() < 5 || f[3] != "LISTENING") continue;
    size_t colon = f[1].rfind(':');
    if (colon == std::string::npos) continue;
    auto port = parseInt(std::string_view(f[1]).substr(colon + 1));
    auto pid = parseInt(f[4]);
    if (!port || !pid) continue;
    std::string ip = f[1].substr(0, colon);
    t.byPid[int(*pid)].push_back({ip, int(*port)});
    if (ip == "127.0.0.1") t.loopbackOwner[int(*port)] = int(*pid);
  }
  return t;
}

}  // namespace host
