#include "platform/system.h"
#include "shell/self_delete.h"

namespace host {

// A running program's file can be unlinked here; the process keeps its open image.
void deleteOwnCopy(const std::string& exe) { platform::removeFile(exe); }

}  // namespace host
