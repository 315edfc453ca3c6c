// The real adb client (Debian's 29.0.6) against the simulated server.
#include <fstream>
#include <future>
#include <random>

#include "sim_test_support.h"
#include "util/socket.h"

namespace devicesim {
namespace {

using testing::getJson;
using testing::postJson;
using testing::startSimulator;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Follows the device list through connect and disconnect, then checks the simulator's own log of
// what it was asked.
TEST(AdbClient, ListsPhonesAndConnectsEmulators) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->adb({"start-server"}).exitCode, 0);
  CommandResult list = sim->adb({"devices", "-l"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_TRUE(contains(list.out, "SIMPHONE01")) << list.out;
  EXPECT_TRUE(contains(list.out, "model:Pixel_7")) << list.out;
  EXPECT_FALSE(contains(list.out, "127.0.0.1:5555")) << "emulators appear only after connect";

  // The rows run in order against one server. The second repeats the first address to get the
  // "already" answer, so they cannot be reordered.
  struct Case {
    std::string address, expected;
  } cases[] = {
      {"127.0.0.1:5555", "connected to 127.0.0.1:5555"},
      {"127.0.0.1:5555", "already connected to 127.0.0.1:5555"},
      {"127.0.0.1:5557", "cannot connect to 127.0.0.1:5557"},  // the stopped LDPlayer instance
      {"127.0.0.1:16384", "connected to 127.0.0.1:16384"},
      {"127.0.0.1:6000", "cannot connect to 127.0.0.1:6000"},
  };
  for (const auto& c : cases) {
    CommandResult r = sim->adb({"connect", c.address});
    // Success and refusal are told apart by the text alone; the exit code is not looked at here.
    EXPECT_TRUE(contains(r.out, c.expected)) << c.address << ": " << r.out << r.err;
  }
  list = sim->adb({"devices"});
  // The tab and the state are part of the search, so an entry that is listed but offline would not
  // match.
  EXPECT_TRUE(contains(list.out, "127.0.0.1:5555\tdevice")) << list.out;
  EXPECT_TRUE(contains(list.out, "127.0.0.1:16384\tdevice")) << list.out;
  // A refused connect must leave no entry behind.
  EXPECT_FALSE(contains(list.out, "5557")) << list.out;

  CommandResult gone = sim->adb({"disconnect", "127.0.0.1:5555"});
  EXPECT_TRUE(contains(gone.out, "disconnected 127.0.0.1:5555")) << gone.out;
  EXPECT_FALSE(contains(sim->adb({"devices"}).out, "127.0.0.1:5555"));
  // The address is no longer connected, so a second disconnect has to fail.
  EXPECT_NE(sim->adb({"disconnect", "127.0.0.1:5555"}).exitCode, 0);

  auto requests = getJson(*sim, "/requests");
  // The log holds the requests as the client sent them: "devices -l" arrives as "host:devices-l".
  // Finding them here shows that the real client talked to this server.
  std::vector<std::string> seen = requests.get<std::vector<std::string>>();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "host:devices-l"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "host:connect:127.0.0.1:5555"), seen.end());
}

TEST(AdbClient, ShellAnswersLikeTheDevice) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  sim->adb({"connect", "127.0.0.1:5555"});
  // Sets the keyboard and foreground app on the phone alone; the emulator's row below still
  // expects mInputShown=false.
  postJson(*sim, "/device?serial=SIMPHONE01", R"({"ime": true, "fg": "com.example.game"})");
  // The phone reports SDK 33 and the emulator 28, and some answers differ in form: the " A=" field
  // of the recents dump is the bare package name on the emulator, but has "10123:" in front on the
  // phone.
  struct Case {
    std::vector<std::string> args;
    std::string expected;
    // True compares the whole output, newline included; false looks for a fragment inside a longer
    // dump.
    bool exact;
  } cases[] = {
      {{"-s", "SIMPHONE01", "shell", "getprop", "ro.build.version.sdk"}, "33\n", true},
      {{"-s", "127.0.0.1:5555", "shell", "getprop", "ro.build.version.sdk"}, "28\n", true},
      {{"-s", "SIMPHONE01", "shell", "wm", "size"}, "Physical size: 1080x2400\n", true},
      {{"-s", "SIMPHONE01", "shell", "dumpsys", "input_method"}, "mInputShown=true", false},
      {{"-s", "SIMPHONE01", "shell", "dumpsys", "input_method"}, "mCurrentTextBoxAttribute: inputType=0x1", false},
      {{"-s", "127.0.0.1:5555", "shell", "dumpsys", "input_method"}, "mInputShown=false", false},
      {{"-s", "SIMPHONE01", "shell", "dumpsys", "window", "windows"},
       "mCurrentFocus=Window{8c4e2a u0 com.example.game/com.example.game.MainActivity}", false},
      {{"-s", "127.0.0.1:5555", "shell", "dumpsys", "activity", "recents"}, "TaskRecord{", false},
      {{"-s", "127.0.0.1:5555", "shell", "dumpsys", "activity", "recents"}, " A=com.example.game ", false},
      {{"-s", "SIMPHONE01", "shell", "dumpsys", "activity", "recents"}, " A=10123:com.example.game ", false},
      {{"-s", "SIMPHONE01", "shell", "dumpsys", "activity", "recents"}, " I=com.example.tool/.MainActivity ", false},
      {{"-s", "SIMPHONE01", "shell", "[ -f /sdcard/none ] && echo yes || echo no"}, "no\n", true},
      {{"-s", "SIMPHONE01", "shell", "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d 'file:///sdcard/Download/a b.txt'"},
       "dat=file:///sdcard/Download/a b.txt", false},
  };
  for (const auto& c : cases) {
    CommandResult r = sim->adb(c.args);
    // This holds for the missing-file row too, since its "|| echo no" succeeds after the failed
    // test.
    EXPECT_EQ(r.exitCode, 0) << c.args.back() << r.err;
    if (c.exact) {
      EXPECT_EQ(r.out, c.expected) << c.args.back();
    } else {
      EXPECT_TRUE(contains(r.out, c.expected)) << c.args.back() << ":\n" << r.out;
    }
  }
  // One row above sends a broadcast, and the simulator is new for this test, so exactly one is
  // recorded.
  EXPECT_EQ(getJson(*sim, "/device?serial=SIMPHONE01")["broadcasts"].size(), 1u);
}

// Runs the same commands on three phones: V2 returns errors and exit status separately, LEGACY has
// that switched off in its configuration, and OLD lacks it without being told, as the last check
// shows.
TEST(AdbClient, ShellV2CarriesExitStatusAndErrorsApart) {
  auto sim = startSimulator(R"({"phones": [
      {"serial": "V2", "api": 33},
      {"serial": "LEGACY", "api": 33, "shell_v2": false},
      {"serial": "OLD", "api": 23}]})");
  ASSERT_TRUE(sim);
  // The folder zz sorts after a.txt, so the loops below meet it last. That decides the exit status
  // of the first loop.
  for (const char* serial : {"V2", "LEGACY", "OLD"})
    postJson(*sim, std::string("/device?serial=") + serial,
             R"({"files": {"/sdcard/Download/a.txt": "abc", "/sdcard/Download/zz/b.txt": "b"}})");
  // For the folder zz the test fails and echo is skipped, so the loop ends with the failed test's
  // status, 1, although a.txt was listed properly.
  const std::string andLoop =
      R"(cd /sdcard/Download 2>/dev/null && for f in *; do [ -f "$f" ] && echo "$(stat -c %s "$f") $f"; done)";
  // An if without else whose condition fails has status 0, so the same listing ends with success.
  const std::string ifLoop =
      R"(cd /sdcard/Download 2>/dev/null && for f in *; do if [ -f "$f" ]; then echo "$(stat -c %s "$f") $f"; fi; done)";
  const std::string notFound = "/system/bin/sh: frobnicate: inaccessible or not found\n";
  struct Case {
    std::string serial, command;
    int exitCode;
    std::string out, err;
  } cases[] = {
      {"V2", "frobnicate --now", 127, "", notFound},
      {"LEGACY", "frobnicate --now", 0, notFound, ""},  // the raw stream: mixed output, no status
      {"OLD", "frobnicate --now", 0, notFound, ""},
      {"V2", "[ -f /sdcard/none ] && echo yes", 1, "", ""},
      {"V2", "cat /sdcard/none; echo after", 0, "after\n", "cat: /sdcard/none: No such file or directory\n"},
      {"V2", andLoop, 1, "3 a.txt\n", ""},  // the last test was on the folder zz
      {"V2", ifLoop, 0, "3 a.txt\n", ""},
      {"LEGACY", andLoop, 0, "3 a.txt\n", ""},
  };
  for (const auto& c : cases) {
    CommandResult r = sim->adb({"-s", c.serial, "shell", c.command});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.serial << ": " << c.command;
    // Output and errors are compared separately and in full, so an error message that strays into
    // the wrong stream fails the row.
    EXPECT_EQ(r.out, c.out) << c.serial << ": " << c.command;
    EXPECT_EQ(r.err, c.err) << c.serial << ": " << c.command;
  }
  // Neither phone's configuration mentions shell_v2, so the values come from the API levels, 33
  // and 23.
  EXPECT_EQ(getJson(*sim, "/device?serial=V2")["shell_v2"], true);
  EXPECT_EQ(getJson(*sim, "/device?serial=OLD")["shell_v2"], false);
}

// Checks that a hung command blocks just its own caller, and that it finishes with complete output
// once it is released.
TEST(AdbClient, HungCommandStaysSilentUntilReleased) {
  auto sim = startSimulator(R"({"phones": [{"serial": "P", "api": 30, "width": 40, "height": 30,
                                            "hang": ["screencap"]}]})");
  ASSERT_TRUE(sim);
  // Runs on another thread because the call does not return while screencap hangs.
  auto capture = std::async(std::launch::async, [&] { return sim->adb({"-s", "P", "exec-out", "screencap"}); });
  // A timeout is the expected result: 800 ms pass without the command ending. The checks up to the
  // release are EXPECT, not ASSERT, because leaving early would make the future's destructor wait
  // for the hung command.
  EXPECT_EQ(capture.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout);
  EXPECT_EQ(sim->adb({"-s", "P", "shell", "getprop", "ro.build.version.sdk"}).out, "30\n");  // others still answer
  EXPECT_EQ(getJson(*sim, "/device?serial=P")["hang"], nlohmann::json({"screencap"}));
  // An empty list releases the command. This must come before capture.get(), which waits for it to
  // end.
  postJson(*sim, "/device?serial=P", R"({"hang": []})");
  CommandResult raw = capture.get();
  EXPECT_EQ(raw.exitCode, 0);
  // A 16-byte header and 4 bytes per pixel: 16 + 40 * 30 * 4 = 4816.
  EXPECT_EQ(raw.out.size(), 16u + 40 * 30 * 4);
}

TEST(AdbClient, ScreencapRawHeaderDependsOnApiLevel) {
  auto sim = startSimulator(R"({"phones": [
      {"serial": "OLD", "api": 25, "width": 64, "height": 48},
      {"serial": "NEW", "api": 30, "width": 40, "height": 30}]})");
  ASSERT_TRUE(sim);
  // The header is 12 bytes at API 25 and 16 at API 30, so the outputs are 12 + 64 * 48 * 4 = 12300
  // and 16 + 40 * 30 * 4 = 4816 bytes.
  struct Case {
    std::string serial;
    uint32_t width, height;
    size_t header;
  } cases[] = {{"OLD", 64, 48, 12}, {"NEW", 40, 30, 16}};
  for (const auto& c : cases) {
    CommandResult raw = sim->adb({"-s", c.serial, "exec-out", "screencap"});
    // Must be an ASSERT, since the reads below index into the output and rely on its size.
    ASSERT_EQ(raw.out.size(), c.header + size_t(c.width) * c.height * 4) << c.serial;
    // Reads a little-endian number: the bytes 40 00 00 00 (hex) give 64. Going through unsigned
    // char keeps bytes from 0x80 up from being sign-extended.
    auto word = [&](size_t at) {
      auto* b = reinterpret_cast<const unsigned char*>(raw.out.data() + at);
      return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    EXPECT_EQ(word(0), c.width);
    EXPECT_EQ(word(4), c.height);
    EXPECT_EQ(word(8), 1u);  // RGBA 8888
    // The bottom-right pixel of the test picture is full red and green.
    size_t last = raw.out.size() - 4;
    EXPECT_EQ(static_cast<unsigned char>(raw.out[last]), 255);
    EXPECT_EQ(static_cast<unsigned char>(raw.out[last + 1]), 255);

    CommandResult png = sim->adb({"-s", c.serial, "exec-out", "screencap", "-p"});
    // The height is read from bytes 20 to 23, so a shorter output must stop the test here.
    ASSERT_GT(png.out.size(), 24u);
    // The PNG signature starts with the non-text byte 0x89, so the letters begin at index 1.
    EXPECT_EQ(png.out.substr(1, 3), "PNG");
    // PNG stores its numbers with the high byte first, the opposite of the raw header.
    auto be = [&](size_t at) {
      auto* b = reinterpret_cast<const unsigned char*>(png.out.data() + at);
      return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    };
    // The signature takes 8 bytes, then the chunk length and the chunk type 4 each, which puts the
    // width at 16 and the height at 20.
    EXPECT_EQ(be(16), c.width);  // IHDR
    EXPECT_EQ(be(20), c.height);
  }
}

// Takes one file through its whole life on the device. Its name has a blank and an apostrophe, so
// quoting mistakes on the way show up.
TEST(AdbClient, PushListCatAndRemoveFiles) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  std::string local = sim->root() + "/it's big.bin";
  // More than one 64 KiB block of adb's file transfer, so the push has to be put together from
  // several. The fixed seed gives the same bytes in each run.
  std::string bytes(200000, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  // The temporary stream closes at the end of the statement, so the file is complete before adb
  // reads it.
  std::ofstream(local, std::ios::binary) << bytes;

  // The target is a folder, so the name on the device comes from the local file; the recorded path
  // is checked below.
  CommandResult push = sim->adb({"-s", "SIMPHONE01", "push", local, "/sdcard/Download/"});
  ASSERT_EQ(push.exitCode, 0) << push.err;
  CommandResult list = sim->adb({"-s", "SIMPHONE01", "shell",
                                 "cd /sdcard/Download 2>/dev/null && for f in *; do [ -f \"$f\" ] && echo \"$(stat -c %s "
                                 "\"$f\") $f\"; done"});
  // The whole listing is compared, so the folder must hold nothing else.
  EXPECT_EQ(list.out, "200000 it's big.bin\n");
  // The cd fails, && then skips the loop and the error text goes to /dev/null, which leaves the
  // output empty.
  CommandResult missing = sim->adb({"-s", "SIMPHONE01", "shell",
                                    "cd /sdcard/Nope 2>/dev/null && for f in *; do [ -f \"$f\" ] && echo \"$(stat -c %s "
                                    "\"$f\") $f\"; done"});
  EXPECT_EQ(missing.out, "");

  // The host quotes names for the device shell: close the quote, escaped quote, reopen.
  std::string quoted = "'/sdcard/Download/it'\\''s big.bin'";
  EXPECT_EQ(sim->adb({"-s", "SIMPHONE01", "shell", "[ -f " + quoted + " ] && echo yes"}).out, "yes\n");
  // exec-out passes the bytes through unchanged, so the random content must come back exactly as
  // it was pushed.
  EXPECT_EQ(sim->adb({"-s", "SIMPHONE01", "exec-out", "cat " + quoted}).out, bytes);

  auto device = getJson(*sim, "/device?serial=SIMPHONE01");
  // Stops the test before element 0 is read from an empty list.
  ASSERT_EQ(device["pushes"].size(), 1u);
  EXPECT_EQ(device["pushes"][0]["path"], "/sdcard/Download/it's big.bin");
  EXPECT_EQ(device["pushes"][0]["size"], 200000);

  sim->adb({"-s", "SIMPHONE01", "shell", "rm " + quoted});
  // After rm the file test fails and echo is skipped, so empty output means the file is gone.
  EXPECT_EQ(sim->adb({"-s", "SIMPHONE01", "shell", "[ -f " + quoted + " ] && echo yes"}).out, "");
}

// Follows an install over a connected emulator: the client's success message, the recorded app,
// and the cleanup of the copied file.
TEST(AdbClient, InstallPushesThenRunsPackageManager) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  std::string apk = sim->root() + "/game.apk";
  std::ofstream(apk, std::ios::binary) << std::string("PK\3\4 not really a package", 27);
  sim->adb({"connect", "127.0.0.1:5555"});
  CommandResult r = sim->adb({"-s", "127.0.0.1:5555", "install", "-r", apk});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Success")) << r.out;
  auto device = getJson(*sim, "/device?serial=127.0.0.1:5555");
  // The file's content names no app, so "game" can only stem from the file name game.apk.
  EXPECT_EQ(device["installed"], nlohmann::json::array({"game"}));
  for (const auto& f : device["files"]) EXPECT_NE(f["path"], "/data/local/tmp/game.apk") << "the pushed package is removed";
}

TEST(AdbClient, ForwardReachesAbstractSocketsAndCanBeRemoved) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  // Listening on port 0 lets the system pick a free port. The probe lives just inside its own
  // block, so the port is free again before adb listens on it.
  int port = 0;
  { Fd probe = listenLoopback(0, &port); }
  std::string local = "tcp:" + std::to_string(port);
  CommandResult fwd = sim->adb({"-s", "SIMPHONE01", "forward", local, "localabstract:nobody_listens"});
  ASSERT_EQ(fwd.exitCode, 0) << fwd.err;
  // A list entry is the serial, the local end and the remote end, separated by blanks.
  EXPECT_TRUE(contains(sim->adb({"forward", "--list"}).out, "SIMPHONE01 " + local + " localabstract:nobody_listens"));
  {
    // Nobody listens on the abstract socket: the connection is accepted and closed at once.
    Fd c = connectLoopback(port);
    ASSERT_TRUE(c.valid());
    char byte;
    // The read must fail without delivering a byte: the forward accepts the connection, but
    // nothing on the device side answers.
    EXPECT_FALSE(readExact(c.get(), &byte, 1));
  }
  EXPECT_EQ(sim->adb({"-s", "SIMPHONE01", "forward", "--remove", local}).exitCode, 0);
  EXPECT_FALSE(connectLoopback(port).valid()) << "the port no longer listens";
  // The listener is already gone, so the same removal now has to fail and name the port on
  // standard error.
  CommandResult again = sim->adb({"-s", "SIMPHONE01", "forward", "--remove", local});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_TRUE(contains(again.err, "listener '" + local + "' not found")) << again.err;
}

// Moves devices through offline, recovered and unauthorized, and checks what the client reports
// for each.
TEST(AdbClient, LinkStatesAndRecovery) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  sim->adb({"connect", "127.0.0.1:5555"});
  // With recover off a reconnect is accepted but changes nothing, which the checks below rely on.
  postJson(*sim, "/device?serial=127.0.0.1:5555", R"({"state": "offline", "recover": false})");
  CommandResult state = sim->adb({"-s", "127.0.0.1:5555", "get-state"});
  EXPECT_NE(state.exitCode, 0);
  EXPECT_TRUE(contains(state.err, "device offline")) << state.err;
  EXPECT_TRUE(contains(sim->adb({"-s", "127.0.0.1:5555", "shell", "true"}).err, "device offline"));
  EXPECT_TRUE(contains(sim->adb({"devices"}).out, "127.0.0.1:5555\toffline"));
  // The client prints "reconnecting" in any case here, so the list on the next line is what shows
  // that the state stayed offline.
  EXPECT_TRUE(contains(sim->adb({"reconnect", "offline"}).out, "reconnecting 127.0.0.1:5555"));
  EXPECT_TRUE(contains(sim->adb({"devices"}).out, "127.0.0.1:5555\toffline")) << "recover is off";

  // Posts recover alone and leaves the state out; the reconnect that follows is what brings the
  // device back.
  postJson(*sim, "/device?serial=127.0.0.1:5555", R"({"recover": true})");
  sim->adb({"reconnect", "offline"});
  EXPECT_EQ(sim->adb({"-s", "127.0.0.1:5555", "get-state"}).out, "device\n");

  postJson(*sim, "/device?serial=SIMPHONE01", R"({"state": "unauthorized"})");
  EXPECT_TRUE(contains(sim->adb({"-s", "SIMPHONE01", "shell", "true"}).err, "device unauthorized"));
  // A serial nobody has gives a different error from a device that is known but not authorized.
  EXPECT_TRUE(contains(sim->adb({"-s", "NOSUCH", "shell", "true"}).err, "device 'NOSUCH' not found"));

  postJson(*sim, "/device?serial=127.0.0.1:5557", R"({"connect_output": "failed to connect to '127.0.0.1:5557': Operation timed out"})");
  // The posted text replaces the usual answer for this address. The comparison is exact and
  // includes a newline that the posted text does not have.
  EXPECT_EQ(sim->adb({"connect", "127.0.0.1:5557"}).out, "failed to connect to '127.0.0.1:5557': Operation timed out\n");
}

}  // namespace
}  // namespace devicesim
