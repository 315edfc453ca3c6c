#pragma once

#include <string>

#include "base/error.h"

namespace host {

// Unpacks the embedded files into the install folder's tools folder and gives its path. A file already there
// with the embedded size stays, except in an elevated run, which rewrites every file whose content differs:
// an elevated host must not run what a normal user put there.
Result<std::string> installTools();

}  // namespace host
