// The stand-in adb client against the real one (Debian's 29.0.6): the same commands on two simulators with the
// same device set must give the same output, error text and exit code.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <unistd.h>

#include "adb/wire.h"
#include "sim_test_support.h"
#include "util/child_process.h"
#include "util/socket.h"

namespace devicesim {
namespace {

namespace fs = std::filesystem;
using testing::getJson;
using testing::postJson;
using testing::startSimulator;

// The parts of a run that differ between any two runs of the same client: the push summary's rate and time,
// and where the client is installed.
std::string normalized(std::string text) {
  // A push summary such as "0.5 MB/s (13 bytes in 0.000s)" becomes "RATE (13 bytes)". The byte
  // count is kept, so a client that reports a wrong size still fails the comparison.
  text = std::regex_replace(text, std::regex(R"([0-9.]+ MB/s \(([0-9]+) bytes in [0-9.]+s\))"), "RATE ($1 bytes)");
  // The pattern stops at the line end, so the rest of the version output is still compared word
  // for word.
  text = std::regex_replace(text, std::regex("Installed as [^\n]*"), "Installed as PATH");
  return text;
}

// Port 0 lets the system pick an unused port. The listener goes out of scope on return, so that
// the adb server can bind the same number itself.
int freePort() {
  int port = 0;
  Fd listener = listenLoopback(0, &port);
  return port;
}

// One command for both clients. The device change goes to the simulator and not through the
// client, so a device can change state between two commands.
struct Step {
  std::vector<std::string> args;
  std::string deviceChange;  // posted to /device?serial=127.0.0.1:5555 before the step, when not empty
};

// Fixture with a folder of input files that both clients read. The tests only list steps; no
// expected output is written down, because compare takes the real client's results as the
// reference.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binary mode keeps the mixed line ends as written.
    std::ofstream(folder_ / "small.txt", std::ios::binary) << "hello\r\nworld\n";
    std::string big(150000, '\0');
    // Adding i / 251 shifts the pattern every 251 bytes, so it doesn't simply repeat every 256:
    // byte 256 is 1793 mod 256 = 1, while byte 0 is 0. Lost or swapped blocks therefore show up.
    // At 150000 bytes the file also needs more than two of adb's 64 KB sync blocks.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    // The name combines non-ASCII characters, a space and an apostrophe, so that passing and
    // quoting paths is tested along with the contents.
    std::ofstream(folder_ / "雷電 it's.bin", std::ios::binary) << big;
    std::ofstream(folder_ / "game.apk", std::ios::binary) << "PK\3\4 not really a package";
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string local(const std::string& name) const { return (folder_ / name).string(); }

  // Runs the steps with both clients, each on a fresh simulator, and compares every step. The real client
  // goes through all steps first, so that ports it forwards are free again for the stand-in.
  void compare(const std::vector<Step>& steps) {
    // Each client gets its own simulator, so files, connections and forwards left by one run can't
    // affect the other.
    auto real = startSimulator();
    auto standin = startSimulator();
    // A failed ASSERT returns from compare, not from the test that called it, so a test shouldn't
    // rely on anything after the call.
    ASSERT_TRUE(real && standin);
    auto runAll = [&](SimulatorProcess& sim, const std::string& client) {
      std::vector<CommandResult> results;
      for (const auto& step : steps) {
        // The change is posted before the command runs, so the command of the same step already
        // meets the changed device.
        if (!step.deviceChange.empty()) postJson(sim, "/device?serial=127.0.0.1:5555", step.deviceChange);
        results.push_back(sim.adbWith(client, step.args));
      }
      return results;
    };
    std::vector<CommandResult> expected = runAll(*real, SimulatorProcess::kRealAdb);
    std::vector<CommandResult> got = runAll(*standin, ADB_STANDIN_BINARY);
    // Both lists hold one result per step in step order, so index i is the same command in each.
    // EXPECT lets the later steps be reported after a mismatch.
    for (size_t i = 0; i < steps.size(); ++i) {
      std::string what;
      for (const auto& a : steps[i].args) what += a + " ";
      EXPECT_EQ(got[i].exitCode, expected[i].exitCode) << what << "\n" << got[i].err;
      EXPECT_EQ(normalized(got[i].out), normalized(expected[i].out)) << what;
      // Error text is compared without normalizing, so it must be identical to the byte.
      EXPECT_EQ(got[i].err, expected[i].err) << what;
    }
    // Both devices ended in the same state: the same files, installs and shell commands.
    for (const char* serial : {"SIMPHONE01", "127.0.0.1:5555"}) {
      // Equal output is not enough: a client could print the right text and still leave other
      // files or installs behind.
      auto a = getJson(*real, std::string("/device?serial=") + serial);
      auto b = getJson(*standin, std::string("/device?serial=") + serial);
      for (const char* field : {"files", "installed", "state", "attached"})
        EXPECT_EQ(b[field], a[field]) << serial << " " << field;
    }
  }

  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  fs::path folder_ = fs::temp_directory_path() / ("standin-" + std::to_string(::getpid()));
  // Members are initialized in the order they are declared, so this must stay below folder_. Its
  // initializer creates the folder before SetUp writes into it.
  bool made_ = fs::create_directories(folder_);
};

TEST_F(StandinTest, HostCommandsMatchTheRealClient) {
  compare({
      {{"start-server"}, ""},
      {{"version"}, ""},
      {{"devices"}, ""},
      {{"devices", "-l"}, ""},
      {{"connect", "127.0.0.1:5555"}, ""},
      {{"connect", "127.0.0.1:5555"}, ""},
      {{"connect", "127.0.0.1:5557"}, ""},
      {{"devices", "-l"}, ""},
      {{"-s", "SIMPHONE01", "get-state"}, ""},
      {{"-s", "NOSUCHDEVICE", "get-state"}, ""},
      {{"disconnect", "127.0.0.1:5555"}, ""},
      {{"disconnect", "127.0.0.1:5555"}, ""},
      {{"connect", "127.0.0.1:5555"}, ""},
      {{"-s", "127.0.0.1:5555", "get-state"}, R"({"state":"offline","recover":true})"},
      {{"-s", "127.0.0.1:5555", "shell", "true"}, ""},
      {{"devices"}, ""},
      {{"reconnect", "offline"}, ""},
      {{"-s", "127.0.0.1:5555", "get-state"}, ""},
  });
}

TEST_F(StandinTest, ShellAndFilesMatchTheRealClient) {
  compare({
      {{"connect", "127.0.0.1:5555"}, ""},
      {{"-s", "SIMPHONE01", "shell", "getprop", "ro.build.version.sdk"}, ""},
      {{"-s", "127.0.0.1:5555", "shell", "wm size"}, ""},
      {{"-s", "SIMPHONE01", "shell", "[ -f /sdcard/none ] && echo yes || echo no"}, ""},
      {{"-s", "SIMPHONE01", "shell", "echo 'a  b' \"c'd\""}, ""},
      {{"-s", "SIMPHONE01", "shell", "frobnicate", "--now"}, ""},
      {{"-s", "NOSUCHDEVICE", "shell", "true"}, ""},
      {{"-s", "SIMPHONE01", "exec-out", "screencap", "-p"}, ""},
      {{"-s", "127.0.0.1:5555", "exec-out", "screencap"}, ""},
      {{"-s", "SIMPHONE01", "push", local("small.txt"), "/sdcard/Download/"}, ""},
      {{"-s", "SIMPHONE01", "push", local("雷電 it's.bin"), "/sdcard/Download/"}, ""},
      {{"-s", "SIMPHONE01", "push", local("small.txt"), "/sdcard/Download/renamed.txt"}, ""},
      {{"-s", "SIMPHONE01", "push", local("missing.txt"), "/sdcard/Download/"}, ""},
      {{"-s", "SIMPHONE01", "exec-out", "cat '/sdcard/Download/雷電 it'\\''s.bin'"}, ""},
      {{"-s", "SIMPHONE01", "exec-out", "cat", "/sdcard/Download/small.txt"}, ""},
      {{"-s", "127.0.0.1:5555", "install", "-r", local("game.apk")}, ""},
      {{"-s", "127.0.0.1:5555", "install", "-r", local("missing.apk")}, ""},
      {{"-s", "NOSUCHDEVICE", "install", "-r", local("game.apk")}, ""},
      {{"-s", "NOSUCHDEVICE", "push", local("small.txt"), "/sdcard/Download/"}, ""},
      {{"-s", "NOSUCHDEVICE", "exec-out", "ls"}, ""},
  });
}

TEST_F(StandinTest, ForwardsMatchTheRealClient) {
  // Chosen once for both runs, because the port is part of the arguments. The first remove frees
  // it; the second one meets a forward that no longer exists.
  std::string port = "tcp:" + std::to_string(freePort());
  compare({
      {{"-s", "SIMPHONE01", "forward", port, "localabstract:scrcpy_1234"}, ""},
      {{"-s", "SIMPHONE01", "forward", "--remove", port}, ""},
      {{"-s", "SIMPHONE01", "forward", "--remove", port}, ""},
      {{"-s", "NOSUCHDEVICE", "forward", port, "localabstract:scrcpy_1234"}, ""},
  });
}

// No simulated device offers the shell protocol, so a small fake server plays one device ("V2PHONE") that does:
// every command prints "out:COMMAND" and "err" and exits with the number after "exit ", else 0.
class ShellProtocolDevice {
 public:
  // The thread starts in the constructor body, when all members exist, including the mutex and the
  // list declared after it. Connections are served one at a time.
  ShellProtocolDevice() : listener_(listenLoopback(0, &port_)) {
    thread_ = std::thread([this] {
      for (;;) {
        Fd c = acceptConnection(listener_.get());
        // An accept that fails is the signal to stop; see the destructor.
        if (!c.valid()) return;
        serve(c.get());
      }
    });
  }
  ~ShellProtocolDevice() {
    // Shutting the listener down makes the waiting accept fail, which ends the loop. Joining first
    // would wait for ever.
    shutdownSocket(listener_.get());
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> requests() {
    // The serving thread may still be appending, so the caller gets a copy made under the lock.
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // Answers a single service per connection and then returns, which closes it. Choosing the
  // transport is the exception: it keeps the connection open for the request that follows.
  void serve(int fd) {
    std::string request;
    while (readRequest(fd, &request)) {
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request);
      }
      if (request == "host:version") {
        // The version is sent as hexadecimal digits: 0029 is 41.
        sendOkay(fd, "0029");
      } else if (request == "host-serial:V2PHONE:features") {
        // Announcing shell_v2 is what lets a client ask for the "shell,v2" service below.
        sendOkay(fd, "shell_v2,cmd");
      } else if (request == "host:transport:V2PHONE") {
        sendOkay(fd);
        // The shell request arrives on this same connection, so returning here would cut the
        // client off.
        continue;
      } else if (request.rfind("shell,v2,raw:", 0) == 0) {
        // 13 is the length of "shell,v2,raw:".
        std::string command = request.substr(13);
        sendOkay(fd);
        char closeStdin[kShellHeaderSize];
        // The client has to close standard input before it gets an answer. On any other packet the
        // connection ends without output, and the test's checks fail.
        if (!readExact(fd, closeStdin, sizeof closeStdin) || parseShellHeader(closeStdin).id != ShellPacket::CloseStdin)
          return;
        // "exit 3" gives 3; a command without that prefix gives 0.
        int code = command.rfind("exit ", 0) == 0 ? std::stoi(command.substr(5)) : 0;
        // The exit packet goes last, after both outputs. Its body is one byte, so 255 is the
        // largest code it can carry.
        writeAll(fd, shellPacket(ShellPacket::Stdout, "out:" + command + "\n") +
                         shellPacket(ShellPacket::Stderr, "err\n") +
                         shellPacket(ShellPacket::Exit, std::string(1, static_cast<char>(code))));
      } else {
        sendFail(fd, "unknown service");
      }
      return;
    }
  }

  // Must stay above listener_: listenLoopback fills it in while listener_ is being initialized,
  // and a later initializer would set it back to 0.
  int port_ = 0;
  Fd listener_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

TEST(StandinShellProtocol, DeviceWithShellV2GivesSeparateOutputsAndTheExitCode) {
  ShellProtocolDevice device;
  struct Case {
    std::string command;
    int exitCode;
  } cases[] = {{"exit 3", 3}, {"true", 0}, {"exit 255", 255}};
  for (const auto& c : cases) {
    ProgramOutput run =
        runProgram({ADB_STANDIN_BINARY, "-P", std::to_string(device.port()), "-s", "V2PHONE", "shell", c.command});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.command;
    EXPECT_EQ(run.out, "out:" + c.command + "\n");
    EXPECT_EQ(run.err, "err\n");
  }
  // Kept in a variable because each call returns a new copy, and begin and end must come from the
  // same one.
  auto requests = device.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "shell,v2,raw:exit 3"), requests.end());
}

}  // namespace
}  // namespace devicesim
