// Reading the device's "dumpsys window windows" report; kept apart from the query so that it can be fuzzed alone.
#include "core/foreground.h"

namespace host {

std::string parseFgPkg(std::string_view report) {
  for (std::string_view marker : {"mCurrentFocus=", "mFocusedApp="}) {
    size_t at = report.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view line = report.substr(at);
    size_t end = line.find_first_of("\r\n");
    if (end != std::string_view::npos && end > 0) line = line.substr(0, end);
    size_t slash = line.rfind('/');
    if (slash == std::string_view::npos || slash == 0) continue;
    size_t start = line.find_last_of(" {", slash - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view candidate = line.substr(start, slash - start);
    if (candidate.find('.') != std::string_view::npos) return std::string(candidate);
  }
  return "";
}

}  // namespace host
