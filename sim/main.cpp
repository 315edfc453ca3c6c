// devicesim: a simulated ADB server with simulated Android devices, emulator consoles and a control endpoint.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "adb/server.h"
#include "consoles/layout.h"
#include "control/http.h"
#include "control/routes.h"
#include "device/scenario.h"
#include "device/world.h"
#include "scrcpy/h264_encoder.h"

namespace {

void usage(std::ostream& out) {
  out << "usage: devicesim [--adb-port P] [--control-port C] [--scenario FILE] [--root DIR] [--ready-file FILE]\n"
         "  --adb-port P       ADB server port on 127.0.0.1 (default 5099; 0 picks a free port)\n"
         "  --control-port C   control HTTP port on 127.0.0.1 (default 5098; 0 picks a free port)\n"
         "  --scenario FILE    device set as JSON (default: two LDPlayer instances, one MuMu VM, one phone)\n"
         "  --root DIR         lay out simulated LDPlayer/MuMu installations, netstat and a tools folder here\n"
         "  --ready-file FILE  once serving, write {\"adb_port\":P,\"control_port\":C,\"root\":DIR} to FILE\n";
}

std::string selfExecutable() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. If it
  // fails, the plain program name is used.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("devicesim");
}

}  // namespace

// The order of the stages matters: the scenario fills the world before any server can show it, the
// servers start before the folder is laid out because that needs their final ports, and the ready
// file comes last. Bad options or scenarios end with 2, failures while starting up with 1.
int main(int argc, char** argv) {
  using namespace devicesim;
  // Must come before the option loop, which would refuse "--console". The form is "--console NAME
  // --root DIR ARGS...", so the console's own arguments begin at argv[5] and there may be none.
  if (argc >= 5 && std::strcmp(argv[1], "--console") == 0 && std::strcmp(argv[3], "--root") == 0)
    return runConsoleClient(argv[2], argv[4], argc - 5, argv + 5);

  int adbPort = 5099, controlPort = 5098;
  std::string scenarioFile, root, readyFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves i past the value so that the loop doesn't read it as an option. It runs only in the
    // branch that matched, so "--help" consumes nothing.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "devicesim: " << arg << " needs a value\n";
        usage(std::cerr);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--adb-port") adbPort = std::atoi(value().c_str());
    else if (arg == "--control-port") controlPort = std::atoi(value().c_str());
    else if (arg == "--scenario") scenarioFile = value();
    else if (arg == "--root") root = value();
    else if (arg == "--ready-file") readyFile = value();
    else if (arg == "-h" || arg == "--help") return usage(std::cout), 0;
    else {
      std::cerr << "devicesim: unknown option " << arg << "\n";
      usage(std::cerr);
      return 2;
    }
  }

  nlohmann::json scenario = defaultScenario();
  if (!scenarioFile.empty()) {
    std::ifstream in(scenarioFile);
    std::stringstream text;
    text << in.rdbuf();
    scenario = nlohmann::json::parse(text.str(), nullptr, false);
    // A file that can't be opened leaves the stream failed; text that isn't JSON gives a discarded
    // value, as parse is told not to throw.
    if (!in || scenario.is_discarded()) {
      std::cerr << "devicesim: cannot read the scenario " << scenarioFile << "\n";
      return 2;
    }
  }
  World world;
  std::vector<Device*> running;
  // loadScenario, like the start functions below, reports failure through a non-empty string.
  if (std::string error = loadScenario(scenario, world, &running); !error.empty()) {
    std::cerr << "devicesim: " << error << "\n";
    return 2;
  }

  // Block the stop signals before any thread starts so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // whole process.
  std::signal(SIGPIPE, SIG_IGN);

  AdbServer adb(world);
  // The port is passed in and out: after a request for port 0, adbPort holds the one that was
  // picked, which the code below passes on.
  if (std::string error = adb.start(adbPort, &adbPort); !error.empty()) {
    std::cerr << "devicesim: " << error << "\n";
    return 1;
  }
  HttpServer control;
  if (std::string error = control.start(controlPort, &controlPort,
                                        [&](const HttpRequest& req) { return handleControl(world, adb, req); });
      !error.empty()) {
    std::cerr << "devicesim: " << error << "\n";
    return 1;
  }
  if (!root.empty()) {
    if (std::string error = layOutRoot(world, root, selfExecutable(), adbPort, controlPort); !error.empty()) {
      std::cerr << "devicesim: " << error << "\n";
      return 1;
    }
  }
  {
    // The servers already run, so other threads may use the world, and powerOn doesn't lock by
    // itself. It follows layOutRoot because it reads the ADB switch from the configuration file
    // when world.root is set.
    std::lock_guard lock(world.mu);
    for (Device* d : running) world.powerOn(*d);
  }
  if (!readyFile.empty()) {
    // Written under another name and then renamed, so that whoever waits for the ready file never
    // sees it half written. Both names share a folder, which keeps the rename within one file
    // system.
    std::string tmp = readyFile + ".tmp";
    std::ofstream(tmp) << nlohmann::json({{"adb_port", adbPort}, {"control_port", controlPort}, {"root", world.root}}).dump()
                       << "\n";
    std::filesystem::rename(tmp, readyFile);
  }
  std::cout << "devicesim: adb server on 127.0.0.1:" << adbPort << ", control on http://127.0.0.1:" << controlPort
            << "/" << (world.root.empty() ? "" : ", installations under " + world.root) << std::endl;

  int signal = 0;
  // The main thread sleeps here until SIGINT or SIGTERM arrives; the servers work in their own
  // threads.
  sigwait(&stopSignals, &signal);
  // Threads serving clients are detached; ending the process ends them and, through their pipes, any encoder.
  std::cout << "devicesim: stopping" << std::endl;
  H264Encoder::stopAll();
  // Runs no destructors, so the world isn't torn down under threads that still use it. It needn't
  // flush streams either, which is why the messages above end in std::endl.
  std::_Exit(0);
}
