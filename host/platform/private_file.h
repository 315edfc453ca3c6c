#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace host::platform {

// Files that hold secrets (relay.json) or what phones did (access.log) are for the current user alone: mode
// 0600 on Linux, a protected DACL that grants only the process user on Windows. Both are set as the file is
// created, so it is never readable by others, not even for a moment.

// Replaces path with data as a whole: written to a new owner-only file in the same folder, then renamed over
// path, so a reader sees the old content or the new, never a part.
Error replacePrivateFile(const std::string& path, std::string_view data);

// Opens path with an fopen mode ("ab", "rb", "wb", ...), creating it owner-only when it is missing and the
// mode creates files; an existing file keeps its permissions. Not inherited by children. Null on failure.
std::FILE* openPrivateFile(const std::string& path, const char* mode);

// Makes an existing file the current user's alone, as if it had been created so (for files another library
// created, such as a database and its side files).
Error restrictToOwner(const std::string& path);

}  // namespace host::platform
