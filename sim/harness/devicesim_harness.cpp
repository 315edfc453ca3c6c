/*
 * Runs the simulator binary as a child process in a fresh temporary folder and talks to it through
 * the ports it reports. start returns an object only once the ready file has been read, so the adb
 * and HTTP helpers can rely on the ports. stop ends the process and then deletes the folder; the
 * destructor calls it as well.
 */
#include "devicesim_harness.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "control/http.h"
#include "util/child_process.h"

namespace devicesim {

namespace fs = std::filesystem;

std::unique_ptr<SimulatorProcess> SimulatorProcess::start(const Options& options, std::string* error) {
  // Every early return below destroys sim, and its stop() removes the folder. pid_ is still -1
  // then, so no signal is sent.
  std::unique_ptr<SimulatorProcess> sim(new SimulatorProcess());
  std::string pattern = (fs::temp_directory_path() / "devicesim-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) {
    *error = "cannot create a temporary folder";
    return nullptr;
  }
  sim->workDir_ = pattern;
  std::string readyFile = sim->workDir_ + "/ready.json";
  std::vector<std::string> argv = {options.binary.empty() ? DEVICESIM_BINARY : options.binary,
                                   "--adb-port", "0", "--control-port", "0", "--root", sim->workDir_ + "/root",
                                   "--ready-file", readyFile};
  if (!options.scenarioJson.empty()) {
    std::string scenarioFile = sim->workDir_ + "/scenario.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(scenarioFile) << options.scenarioJson;
    argv.push_back("--scenario");
    argv.push_back(scenarioFile);
  }
  ChildProcess::Options childOptions;
  childOptions.pipeStdout = false;
  childOptions.inheritStderr = true;
  ChildProcess child = ChildProcess::start(argv, childOptions, error);
  if (!child.running()) return nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The simulator renames a finished file to this name, so once it exists it can be read whole.
  while (!fs::exists(readyFile)) {
    int status = 0;
    // Notices a child that died early, for example over a bad scenario, without waiting out the 10
    // s.
    if (::waitpid(child.pid(), &status, WNOHANG) == child.pid()) {
      child.release();  // already reaped
      *error = "devicesim ended before it was ready (status " + std::to_string(status) + ")";
      return nullptr;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      *error = "devicesim did not become ready within 10 s";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(readyFile);
  std::stringstream text;
  text << in.rdbuf();
  auto ready = nlohmann::json::parse(text.str(), nullptr, false);
  if (!ready.is_object()) {
    *error = "devicesim wrote an unreadable ready file";
    return nullptr;
  }
  sim->adbPort_ = ready["adb_port"].get<int>();
  sim->controlPort_ = ready["control_port"].get<int>();
  sim->root_ = ready["root"].get<std::string>();
  sim->pid_ = child.release();  // stopped and reaped in stop()
  return sim;
}

SimulatorProcess::~SimulatorProcess() { stop(); }

void SimulatorProcess::stop() {
  // The check matters: kill with -1 would signal every process the user may signal. It also makes
  // a second stop() harmless.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 200 waits of 10 ms, so about 2 s to end by itself. waitpid gives 0 as long as the
    // child runs.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop has already reaped the child, waitpid gives -1 here and SIGKILL is skipped.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!workDir_.empty()) {
    std::error_code ec;
    // The error_code form doesn't throw on file system errors, which matters because the
    // destructor comes through here.
    fs::remove_all(workDir_, ec);
    workDir_.clear();
  }
}

CommandResult SimulatorProcess::adbWith(const std::string& client, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {client, "-P", std::to_string(adbPort_)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramOutput run = runProgram(argv);
  // A client that couldn't be started shows its reason in err, next to whatever it printed itself.
  return {run.exitCode, run.out, run.err + run.startError};
}

ControlResult SimulatorProcess::get(const std::string& target) const {
  HttpResult r = httpRequest(controlPort_, "GET", target);
  return {r.status, r.body};
}

ControlResult SimulatorProcess::post(const std::string& target, const std::string& body) const {
  HttpResult r = httpRequest(controlPort_, "POST", target, body);
  return {r.status, r.body};
}

}  // namespace devicesim
