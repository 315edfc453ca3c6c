#pragma once

#include <string>

#include "platform/system.h"

namespace host::test {

// A stand-in program of the simulator's build (build/standins/NAME, beside the tests' own folder).
inline std::string standinProgram(const std::string& name) {
  std::string tests = platform::dirName(platform::executablePath().value);
  return platform::joinPath(platform::joinPath(platform::dirName(tests), "standins"), name + platform::exeSuffix);
}

}  // namespace host::test
