// The emulator console programs and netstat laid out under the simulator's root, run as the host runs them.
#include <iconv.h>

#include <fstream>
#include <future>
#include <sstream>

#include "sim_test_support.h"
#include "util/child_process.h"

namespace devicesim {
namespace {

using testing::getJson;
using testing::startSimulator;

// iconv moves the pointers forward and counts the remaining bytes down, so the length of the
// result follows from what is left of the output buffer.
std::string gbkToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  // Three output bytes per input byte is more than enough: a two-byte GBK character takes at most
  // three bytes in UTF-8. For "雷電", 4 bytes, the buffer holds 16.
  std::string out(bytes.size() * 3 + 4, '\0');
  // The iconv prototype wants a non-const pointer, although the input is only read.
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // For "雷電" 10 of the 16 bytes are left over, so the text is cut to 6.
  out.resize(out.size() - outLeft);
  return out;
}

// Empty fields in the middle are kept, but a separator at the end adds none: "a,,b," gives "a", ""
// and "b". An empty line gives no fields.
std::vector<std::string> splitFields(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, sep)) fields.push_back(f);
  return fields;
}

// The list2 line of one LDPlayer instance, decoded from GBK, without its line end.
std::vector<std::string> list2Line(const SimulatorProcess& sim, int index) {
  // The program runs again on every call, so the fields show the state at that moment.
  ProgramOutput run = runProgram({sim.ldPath() + "/ldconsole", "list2"});
  std::stringstream lines(gbkToUtf8(run.out));
  std::string line;
  while (std::getline(lines, line)) {
    // getline removes the line feed and leaves the carriage return, which would otherwise stick to
    // the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fields = splitFields(line, ',');
    // Requiring seven fields means a returned line has a field 6, the process id that callers
    // read.
    if (fields.size() >= 7 && fields[0] == std::to_string(index)) return fields;
  }
  // No such instance gives an empty list, so callers must check the size before they index it.
  return {};
}

// Runs through one power cycle of instance 1 and checks each stage both through ldconsole and
// through adb. The later cases depend on the state this leaves: instance 0 running, instance 1
// stopped.
TEST(Consoles, LdconsoleListsInGbkAndDrivesPower) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  ProgramOutput raw = runProgram({sim->ldPath() + "/ldconsole", "list2"});
  EXPECT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(raw.out.find("雷電"), std::string::npos) << "names are written in GBK, not UTF-8";

  auto first = list2Line(*sim, 0);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[1], "雷電模擬器");
  // Field 4 tells whether the instance runs: "1" here, "0" for the stopped one below.
  EXPECT_EQ(first[4], "1");
  EXPECT_GT(std::stoi(first[6]), 0);
  auto second = list2Line(*sim, 1);
  ASSERT_EQ(second.size(), 10u);
  EXPECT_EQ(second[1], "雷電模擬器-1");
  EXPECT_EQ(second[4], "0");

  // The answer is compared whole, so it must come without a line end.
  EXPECT_EQ(runProgram({sim->ldPath() + "/ldconsole", "isrunning", "--index", "1"}).out, "stop");
  // Port 5557 belongs to instance 1 and refuses connections until the launch below.
  EXPECT_TRUE(sim->adb({"connect", "127.0.0.1:5557"}).out.find("cannot connect") != std::string::npos);
  EXPECT_EQ(runProgram({sim->ldPath() + "/ldconsole", "launch", "--index", "1"}).exitCode, 0);
  EXPECT_EQ(runProgram({sim->ldPath() + "/ldconsole", "isrunning", "--index", "1"}).out, "running");
  EXPECT_EQ(sim->adb({"connect", "127.0.0.1:5557"}).out, "connected to 127.0.0.1:5557\n");
  EXPECT_EQ(runProgram({sim->ldPath() + "/ldconsole", "quit", "--index", "1"}).exitCode, 0);
  // After the quit, adb still lists the device it had connected, now as offline.
  EXPECT_NE(sim->adb({"devices"}).out.find("127.0.0.1:5557\toffline"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } actions[] = {
      {{"action", "--index", "0", "--key", "call.shake", "--value", "null"}, 0},
      {{"locate", "--index", "0", "--LLI", "121.500000,25.000000"}, 0},
      {{"action", "--index", "1", "--key", "call.shake", "--value", "null"}, 1},  // not running
      {{"launch", "--index", "9"}, 1},                                            // no such instance
  };
  for (const auto& c : actions) {
    std::vector<std::string> argv = {sim->ldPath() + "/ldconsole"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // args[2] is the instance index in each case, which tells the cases apart in a failure
    // message.
    EXPECT_EQ(runProgram(argv).exitCode, c.exitCode) << c.args[0] << " " << c.args[2];
  }
  auto calls = getJson(*sim, "/consoles")["calls"];
  bool sawLocate = false;
  // The exit code only shows that the program accepted the command. The log shows that the
  // arguments arrived unchanged and in order.
  for (const auto& call : calls) sawLocate = sawLocate || call["args"] == nlohmann::json({"locate", "--index", "0", "--LLI", "121.500000,25.000000"});
  EXPECT_TRUE(sawLocate) << calls.dump();
}

TEST(Consoles, HungProgramsBlockUntilReleased) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  testing::postJson(*sim, "/consoles", R"({"hang": ["ldconsole", "netstat"]})");
  EXPECT_EQ(getJson(*sim, "/consoles")["hang"], nlohmann::json({"ldconsole", "netstat"}));
  // Started on a thread of its own because the call blocks. Without launch::async the call could
  // be deferred, and wait_for would report that and not a timeout.
  auto listing = std::async(std::launch::async, [&] { return runProgram({sim->ldPath() + "/ldconsole", "list2"}); });
  EXPECT_EQ(listing.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout);
  // A program not on the list still answers.
  EXPECT_EQ(runProgram({sim->root() + "/MuMu/shell/MuMuManager", "info", "-v", "0"}).exitCode, 0);
  // The release must come before listing.get(), which would otherwise wait for ever. Only EXPECTs
  // stand between start and release for the same reason: on an early return the future's
  // destructor would wait for a program that still hangs.
  testing::postJson(*sim, "/consoles", R"({"hang": []})");
  ProgramOutput released = listing.get();
  EXPECT_EQ(released.exitCode, 0);
  EXPECT_NE(released.out.find("0,"), std::string::npos) << released.out;
}

TEST(Consoles, LdplayerAdbSwitchIsReadFromTheInstanceConfigAtLaunch) {
  auto sim = startSimulator(R"({"ldplayer": [{"index": 0, "name": "關", "running": false, "adb_debug": false}]})");
  ASSERT_TRUE(sim);
  std::string config = sim->ldPath() + "/vms/config/leidian0.config";
  std::stringstream text;
  text << std::ifstream(config).rdbuf();
  // With exceptions off, unreadable text gives a discarded value, so the is_object check also
  // catches a missing or empty file.
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(doc.is_object()) << config;
  // The dot is part of a single key, not a path into nested objects. The false given at start is
  // stored as the number 0.
  EXPECT_EQ(doc["basicSettings.adbDebug"], 0);

  runProgram({sim->ldPath() + "/ldconsole", "launch", "--index", "0"});
  EXPECT_NE(sim->adb({"connect", "127.0.0.1:5555"}).out.find("cannot connect"), std::string::npos);
  // The instance has to be stopped and launched again, since a change to the file takes effect at
  // launch.
  runProgram({sim->ldPath() + "/ldconsole", "quit", "--index", "0"});
  doc["basicSettings.adbDebug"] = 1;
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the launch below.
  std::ofstream(config) << doc.dump(4);
  runProgram({sim->ldPath() + "/ldconsole", "launch", "--index", "0"});
  EXPECT_EQ(sim->adb({"connect", "127.0.0.1:5555"}).out, "connected to 127.0.0.1:5555\n");
}

// Compares the state before and after the control commands. The configured indexes are 0 and 2,
// with a gap, so a VM has to be found by its index and not by its place in the list.
TEST(Consoles, MumuManagerReportsAndControlsVms) {
  auto sim = startSimulator(R"({"mumu": [
      {"index": 0, "name": "MuMu模擬器12", "running": true},
      {"index": 2, "name": "第三台", "running": false}]})");
  ASSERT_TRUE(sim);
  // Asks the program anew on each call; output that isn't JSON gives a discarded value and no
  // exception.
  auto info = [&] {
    return nlohmann::json::parse(runProgram({sim->mumuManager(), "info", "-v", "all"}).out, nullptr, false);
  };
  auto all = info();
  ASSERT_TRUE(all.is_object());
  // The index is reported as a string, while the port is a number.
  EXPECT_EQ(all["0"]["index"], "0");
  EXPECT_EQ(all["0"]["name"], "MuMu模擬器12");
  EXPECT_EQ(all["0"]["adb_port"], 16384);
  EXPECT_EQ(all["0"]["is_android_started"], true);
  EXPECT_GT(all["0"]["pid"].get<int>(), 0);
  EXPECT_EQ(all["2"]["is_process_started"], false);
  // A stopped VM has no adb_port key at all. Looking it up with [] would add a null entry, hence
  // contains.
  EXPECT_FALSE(all["2"].contains("adb_port"));

  struct Case {
    std::string vm, op;
    // VM 7 isn't in the configuration, and launching it gives -200.
    int errcode;
  } cases[] = {{"2", "launch", 0}, {"0", "shutdown", 0}, {"7", "launch", -200}};
  for (const auto& c : cases) {
    auto reply = nlohmann::json::parse(runProgram({sim->mumuManager(), "control", "-v", c.vm, c.op}).out, nullptr, false);
    EXPECT_EQ(reply["errcode"], c.errcode) << c.vm << " " << c.op;
  }
  all = info();
  EXPECT_EQ(all["2"]["is_android_started"], true);
  // Ports lie 32 apart per index: 16384 + 2 * 32 = 16448.
  EXPECT_EQ(all["2"]["adb_port"], 16384 + 64);
  EXPECT_EQ(all["0"]["is_android_started"], false);
}

TEST(Consoles, NetstatShowsEmulatorListenersInWindowsFormat) {
  auto sim = startSimulator(R"({
      "ldplayer": [{"index": 3, "name": "Game", "running": true, "adb_port": 5561, "listen_ip": "0.0.0.0"}],
      "netstat_extra": ["  TCP    127.0.0.1:5561         0.0.0.0:0              LISTENING       4242"]})");
  ASSERT_TRUE(sim);
  auto fields = list2Line(*sim, 3);
  ASSERT_GE(fields.size(), 7u);
  // The process id from list2 must be the one netstat shows for the emulator's listeners.
  std::string boxPid = fields[6];
  ProgramOutput run = runProgram({sim->binDir() + "/netstat", "-ano", "-p", "TCP"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::vector<std::string>> listening;
  std::stringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::vector<std::string> f;
    std::string w;
    while (words >> w) f.push_back(w);
    if (f.size() >= 5 && f[3] == "LISTENING") listening.push_back(f);
  }
  auto has = [&](const std::string& local, const std::string& pid) {
    for (const auto& f : listening) {
      if (f[0] == "TCP" && f[1] == local && f[4] == pid) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("0.0.0.0:5561", boxPid)) << run.out;
  // The emulator also holds the port just below its adb port, under the same process id.
  EXPECT_TRUE(has("0.0.0.0:5560", boxPid)) << run.out;
  EXPECT_TRUE(has("127.0.0.1:5561", "4242")) << run.out;
  // An instance listening on every address is also reachable as 127.0.0.2.
  EXPECT_EQ(sim->adb({"connect", "127.0.0.2:5561"}).out, "connected to 127.0.0.2:5561\n");
}

}  // namespace
}  // namespace devicesim
