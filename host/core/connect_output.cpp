// Reading what "adb connect" printed; kept apart from the device list that runs it.
#include "base/strings.h"
#include "core/devlist.h"

namespace host {

bool connectSucceeded(const std::string& output) {
  if (output.empty()) return false;
  for (const char* failure : {"failed", "cannot", "refused", "無法"})
    if (contains(output, failure)) return false;
  return true;
}

}  // namespace host
