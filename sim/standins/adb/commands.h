#pragma once

#include <string>
#include <vector>

#include "standins/adb/adb_client.h"

namespace devicesim::standin {

// One adb command (the words after the global options); gives the process exit code as the real client would.
int runCommand(AdbClient& client, const std::vector<std::string>& args);

// The commands that move files: push and the push install (no device here offers streamed install).
int pushCommand(AdbClient& client, const std::vector<std::string>& args);
int installCommand(AdbClient& client, const std::vector<std::string>& args);

// Runs a device command as "adb shell" does: through the shell protocol when the device offers it (its exit
// code becomes ours), else through the raw shell.
int shellCommand(AdbClient& client, const std::string& command);
// The shell protocol: standard output and error arrive in packets, then the exit code.
int protocolShell(AdbClient& client, const std::string& service);

// Runs a device command through the legacy raw shell and copies its output to standard output as it comes.
// Gives the exit code: 0 once the stream ends (the raw shell carries no exit status), failureCode when it never
// started (the real client gives 1 for shell and -1 for exec-out).
int rawShell(AdbClient& client, const std::string& service, int failureCode);

// A word in single quotes for the device's shell, as the real client quotes exec-out and pm arguments.
std::string shellQuoted(const std::string& word);

}  // namespace devicesim::standin
