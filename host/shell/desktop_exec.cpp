/*
 * Builds the quoted value character by character: /a$b%c becomes "/a\$b%%c", quotes included.
 */
#include "shell/autostart.h"

namespace host {

std::string desktopExec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace host
