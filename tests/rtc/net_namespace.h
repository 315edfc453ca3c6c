#pragma once

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// The addresses of the two ends of the veth pair inside the test namespace.
inline const char* kNamespaceHostA = "10.77.0.1";
inline const char* kNamespaceHostB = "10.77.0.2";

// Moves the calling process into a network namespace of its own with loopback up and a veth pair whose
// ends carry kNamespaceHostA and kNamespaceHostB: browsers leave loopback out, so the peers meet
// on these, and no packet leaves the namespace. Call from main() before any thread starts (a namespace
// change reaches only the calling thread and the threads it starts later). Empty on success, else why not.
inline std::string enterTestNetNamespace() {
  if (platform::findOnPath("ip").empty()) return "the ip program (iproute2) is not installed";
  if (unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  const std::vector<std::vector<std::string>> steps = {
      {"link", "set", "lo", "up"},
      {"link", "add", "rtc0", "type", "veth", "peer", "name", "rtc1"},
      {"addr", "add", std::string(kNamespaceHostA) + "/24", "dev", "rtc0"},
      {"addr", "add", std::string(kNamespaceHostB) + "/24", "dev", "rtc1"},
      {"link", "set", "rtc0", "up"},
      {"link", "set", "rtc1", "up"},
  };
  for (const auto& args : steps) {
    platform::ProcessSpec cmd;
    cmd.program = "ip";
    cmd.args = args;
    auto run = platform::runProcess(cmd, std::chrono::seconds(10));
    if (!run.ok()) return "ip: " + run.err.text();
    if (run.value.exitStatus != 0) return "ip " + args[0] + " " + args[1] + ": " + run.value.out;
  }
  return "";
}

// Set by main(): why the namespace could not be made, empty when the tests run inside it.
std::string& netNamespaceProblem();

}  // namespace host::test
