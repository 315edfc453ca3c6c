#pragma once

#include <memory>
#include <string>
#include <vector>

namespace devicesim {

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct ControlResult {
  int status = 0;  // 0 when the simulator did not answer
  std::string body;
};

// Runs build/devicesim as a child process for one test: free ports, a scenario, and its own folder with the
// simulated installations. Stops the simulator and removes the folder when it goes away.
class SimulatorProcess {
 public:
  struct Options {
    std::string scenarioJson;  // empty: the default device set
    std::string binary;        // empty: the devicesim built with this library
  };

  // Starts the simulator and waits until it serves (at most 10 s). Null with *error set on failure.
  static std::unique_ptr<SimulatorProcess> start(const Options& options, std::string* error);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  void stop();

  int adbPort() const { return adbPort_; }
  int controlPort() const { return controlPort_; }
  // The simulator's process, for tests that freeze it (SIGSTOP) to play a hung ADB server.
  int pid() const { return pid_; }
  const std::string& root() const { return root_; }
  std::string toolsDir() const { return root_ + "/tools"; }   // adb and scrcpy-server
  std::string ldPath() const { return root_ + "/LDPlayer9"; }  // ldconsole and vms/config
  std::string mumuManager() const { return root_ + "/MuMu/shell/MuMuManager"; }
  std::string binDir() const { return root_ + "/bin"; }        // netstat

  // Runs the real adb client against the simulator: /usr/bin/adb -P <adb port> args...
  CommandResult adb(const std::vector<std::string>& args) const { return adbWith(kRealAdb, args); }
  // The same with another client program (the stand-in client).
  CommandResult adbWith(const std::string& client, const std::vector<std::string>& args) const;
  static constexpr const char* kRealAdb = "/usr/bin/adb";
  // Control endpoint requests, e.g. get("/device?serial=SIMPHONE01").
  ControlResult get(const std::string& target) const;
  ControlResult post(const std::string& target, const std::string& body) const;

 private:
  SimulatorProcess() = default;

  int pid_ = -1;
  int adbPort_ = 0;
  int controlPort_ = 0;
  std::string workDir_;
  std::string root_;
};

}  // namespace devicesim
