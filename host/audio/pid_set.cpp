/*
 * Formats a set of process ids for the log, for example map[12:true 345:true].
 */
#include "audio/pid_set.h"

namespace host {

std::string pidSetText(const pidSet& pids) {
  std::string out = "map[";
  for (auto pid : pids) {
    if (out.size() > 4) out += ' ';
    out += std::to_string(pid) + ":true";
  }
  return out + "]";
}

}  // namespace host
