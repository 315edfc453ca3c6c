#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"

namespace host {

// Output of an emulator console program: standard output (and error, where collected), decoded.
struct ConsoleOutput {
  std::string out;
  Error err;
};

// Console programs print in the system's code page: text that is not UTF-8 is read as GBK, and kept as it
// is when it is not GBK either.
std::string decodeConsoleText(const std::string& bytes);

// Runs a console program hidden and decodes what it printed. combined: standard error is part of the output.
// A run past limit is killed with everything it started, and gives an error.
ConsoleOutput runConsole(const std::string& program, const std::vector<std::string>& args, bool combined,
                         std::chrono::milliseconds limit);

}  // namespace host
