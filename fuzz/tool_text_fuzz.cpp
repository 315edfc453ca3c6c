// What other programs on the PC print and what files from elsewhere hold: ldconsole's list2, MuMuManager's
// info and control answers, netstat, GBK console text, HTTP dates, solo_muted.json. The first byte picks the
// reader, the rest is its input; each must stay in bounds and give only values the host can use as they are.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audio/solo_file.h"
#include "base/strings.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "emulators/netstat.h"
#include "net/http_date.h"
#include "platform/text.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      for (const ldListEntry& e : parseLdList2(text))
        if (e.instance < 0 || e.instance > 99 || e.pid < 0) std::abort();
      break;
    case 1:
      (void)parseMuMuInfo(text);
      break;
    case 2: {
      listenerTable t = parseNetstat(text);
      for (const auto& [port, pid] : t.loopbackOwner) {
        auto it = t.byPid.find(pid);
        if (it == t.byPid.end()) std::abort();
      }
      break;
    }
    case 3:
      if (auto utf8 = platform::gbkToUtf8(text); utf8 && !isValidUtf8(*utf8)) std::abort();
      break;
    case 4:
      // A date read back prints as a text that reads back as the same time (the weekday is not checked, and a
      // 31 February or a leap second reads as the time they come to).
      if (auto t = net::parseHttpDate(text); t && net::parseHttpDate(net::httpDate(*t)) != t) std::abort();
      break;
    case 5: {
      pidSet pids = decodeSoloFile(text);
      if (decodeSoloFile(encodeSoloFile(pids)) != pids) std::abort();
      break;
    }
    case 6:
      (void)mumuErrcode(text);
      break;
  }
  return 0;
}
