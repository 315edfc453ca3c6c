#include "audio/solo_file.h"

#include "core/options.h"
#include "platform/system.h"

namespace host {

std::string soloFile() { return platform::joinPath(platform::dirName(options().tools), "solo_muted.json"); }

void saveMuted(const pidSet& pids) { (void)platform::writeFile(soloFile(), encodeSoloFile(pids)); }

}  // namespace host
