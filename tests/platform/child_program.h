/*
 * Lets the process tests find and describe their helper child, collect what it prints, and compare
 * against the exit status of a killed process.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"

namespace host::platform::testing {

// The helper program built beside the test binary (tests/platform/child/test_child.cpp).
inline std::string childProgram() {
  auto self = executablePath();
  std::string dir = self.value;
  // Both slashes count as separators on Windows; a path without any gives ".", the current folder.
  size_t cut = dir.find_last_of(pathSeparator == '\\' ? "\\/" : "/");
  dir = cut == std::string::npos ? "." : dir.substr(0, cut);
  return joinPath(dir, std::string("test_child") + exeSuffix);
}

inline ProcessSpec childSpec(std::vector<std::string> args, OutputMode output = OutputMode::Combined) {
  ProcessSpec cmd;
  cmd.program = childProgram();
  cmd.args = std::move(args);
  cmd.output = output;
  return cmd;
}

// Everything left in a pipe, up to its end.
inline std::string readToEnd(PipeEnd* pipe) {
  std::string data;
  char buf[4096];
  // A null pipe gives an empty string, and a read error ends the loop like the end of the data
  // does.
  while (pipe) {
    auto got = pipe->read(buf, sizeof buf);
    if (!got.ok() || got.value == 0) break;
    data.append(buf, got.value);
  }
  return data;
}

#ifdef _WIN32
inline constexpr int killedExitStatus = 1;
#else
// The shell's convention for death by a signal: 128 plus SIGKILL's number 9, so 137.
inline constexpr int killedExitStatus = 128 + 9;
#endif

}  // namespace host::platform::testing
