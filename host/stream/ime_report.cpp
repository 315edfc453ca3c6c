// Reading the device's "dumpsys input_method" report; kept apart from the session's poll.
#include "stream/ime.h"

namespace host {

bool parseIME(std::string_view report) {
  bool shown = report.find("mInputShown=true") != std::string_view::npos;
  const std::string_view attr = "mCurrentTextBoxAttribute:";
  size_t at = report.find(attr);
  if (at == std::string_view::npos) return shown;
  const std::string_view marker = "inputType=0x";
  size_t type = report.find(marker, at);
  if (type == std::string_view::npos || type - at >= 120) return shown;
  std::string_view value = report.substr(type + marker.size());
  size_t cut = value.find_first_of(" \r\n", 1);
  if (cut != std::string_view::npos) value = value.substr(0, cut);
  if (!value.empty() && value != "0") return true;
  return shown;
}

}  // namespace host
