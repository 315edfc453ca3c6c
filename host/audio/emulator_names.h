#pragma once

#include <string_view>

namespace host {

// Whether a process's lower-case image name (with extension) is one of an emulator's processes: the
// LDPlayer window ("dnplayer..."), its virtual machines ("...boxheadless...", "ld...box..."), MuMu's
// ("mumunxdevice...", "mumunxheadless...").
bool isLDProcess(std::string_view name);

}  // namespace host
