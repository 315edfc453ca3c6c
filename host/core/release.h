#pragma once

#include <string_view>

namespace host {

// True when a program file name, in lower case, begins with one of the release names.
bool isReleaseName(std::string_view name);

// True when the running program file has a release name.
bool releaseBuild();

}  // namespace host
