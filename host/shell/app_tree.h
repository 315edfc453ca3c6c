#pragma once

#include <string>

#include "base/error.h"

namespace host {

// Deletes an install folder with everything in it, but only at an absolute path whose last element is exactly
// the install folder's or the former folder's name, and never through a link or junction inside it.
// Anything else is refused with an error and left in place.
Error removeAppTree(const std::string& path);

// The path names a folder that removeAppTree would delete.
bool isRemovableAppTree(const std::string& path);

}  // namespace host
