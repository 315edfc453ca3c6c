/*
 * Matches a process image name against fixed prefixes and substrings; a bare "ld" prefix counts
 * only when "box" occurs too.
 */
#include "audio/emulator_names.h"

#include "base/strings.h"

namespace host {

bool isLDProcess(std::string_view name) {
  return startsWith(name, "mumunxdevice") || startsWith(name, "mumunxheadless") || startsWith(name, "dnplayer") ||
         contains(name, "boxheadless") || (startsWith(name, "ld") && contains(name, "box"));
}

}  // namespace host
