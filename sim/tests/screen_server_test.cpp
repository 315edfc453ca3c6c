// The screen server stand-in, started the way the host starts it: push, forward, app_process through adb shell.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "sim_test_support.h"
#include "util/bytes.h"
#include "util/child_process.h"
#include "util/socket.h"

namespace devicesim {
namespace {

using testing::getJson;
using testing::postJson;
using testing::startSimulator;

// Used both as the server's scid option and in the socket name that open forwards to; the two must
// agree or the connection finds no server.
constexpr const char* kScid = "100000a4";

// The tests read the stream as these options shape it: tunnel_forward makes the server the
// listening side, the dummy byte is what open waits for, the stream and frame metadata give the
// codec name and the 12-byte headers, and audio=false leaves just the video and control
// connections.
std::vector<std::string> serverCommand(const std::string& serial, const std::string& version = "5.0.1",
                                       const std::string& extra = "") {
  std::vector<std::string> args = {"-s", serial, "shell", "CLASSPATH=/data/local/tmp/hb-server.jar", "app_process", "/",
                                   "com.genymobile.scrcpy.Server", version, std::string("scid=") + kScid,
                                   "log_level=info", "tunnel_forward=true", "audio=false", "control=true",
                                   "video_codec=h264", "video_codec_options=i-frame-interval:int=2", "max_size=1280",
                                   "video_bit_rate=2000000", "max_fps=30", "send_device_meta=false",
                                   "send_dummy_byte=true", "send_stream_meta=true", "send_frame_meta=true",
                                   "cleanup=true", "clipboard_autosync=true", "power_on=false", "stay_awake=false"};
  // Skipped when empty, so that the server isn't given an empty argument.
  if (!extra.empty()) args.push_back(extra);
  return args;
}

void setReadTimeout(int fd, int millis) {
  // Splits milliseconds into seconds and microseconds: 400 becomes 0 s and 400000 µs.
  timeval tv{millis / 1000, (millis % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// The adb child running the server, with its output (standard output and error) collected as it arrives.
class ServerShell {
 public:
  ServerShell(const SimulatorProcess& sim, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/adb", "-P", std::to_string(sim.adbPort())};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    ChildProcess::Options options;
    options.pipeStderr = true;
    child_ = ChildProcess::start(argv, options, &error);
    // Reads until the pipe ends, which happens when the child is gone. Both threads append to the
    // same text, so the two outputs are mixed in order of arrival.
    auto collect = [this](int fd) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mu_);
        output_.append(buf, static_cast<size_t>(n));
      }
    };
    reader_ = std::thread(collect, child_.stdoutFd());
    // With a thread for each pipe, neither can fill up and block the child while the other is
    // being read.
    errReader_ = std::thread(collect, child_.stderrFd());
  }
  ~ServerShell() {
    // The kill comes first because it closes the pipes and so ends both readers; joining before it
    // would wait as long as the server runs.
    child_.kill(SIGKILL);
    reader_.join();
    errReader_.join();
  }
  std::string output() {
    std::lock_guard lock(mu_);
    return output_;
  }
  // Waits up to 5 s for text to appear in the output.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      // Searches everything collected so far, so text that came before the call, or in several
      // reads, is found too.
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits for the adb child to end (the server ended); its output is complete afterwards.
  int finish() {
    int status = child_.wait();
    reader_.join();
    errReader_.join();
    // The destructor joins both threads, and joining a thread twice throws. Empty threads take
    // their place so that it still has something to join.
    reader_ = std::thread([] {});
    errReader_ = std::thread([] {});
    return status;
  }

 private:
  ChildProcess child_;
  std::thread reader_;
  std::thread errReader_;
  // Guards output_, which both readers append to while the test reads it.
  std::mutex mu_;
  std::string output_;
};

// Either a size packet, with width and height and no payload, or a piece of video with a payload
// and its two flags.
struct Packet {
  bool size = false, config = false, key = false;
  uint32_t width = 0, height = 0;
  std::string payload;
};

// Returns false when the stream ends or the read timeout passes. After a failed header the packet
// still holds its old contents; after a failed payload it is incomplete.
bool readPacket(int fd, Packet* p) {
  char header[12];
  if (!readExact(fd, header, 12)) return false;
  uint64_t word = readBE(header, 8);
  *p = Packet();
  // The top bit marks a size packet: the width is in bytes 4 to 7 and the height in bytes 8 to 11,
  // and nothing follows the header.
  if (word >> 63) {
    p->size = true;
    p->width = static_cast<uint32_t>(readBE(header + 4, 4));
    p->height = static_cast<uint32_t>(readBE(header + 8, 4));
    return true;
  }
  // In other packets the next two bits are the configuration and key flags, and the last four
  // header bytes give the payload length.
  p->config = (word >> 62) & 1;
  p->key = (word >> 61) & 1;
  p->payload.resize(readBE(header + 8, 4));
  return readExact(fd, p->payload.data(), p->payload.size());
}

// Pushes the server file, forwards a port and starts the server; then connects like the host.
struct Session {
  // Declared first and so destroyed last: the sockets close before the adb child is killed.
  std::unique_ptr<ServerShell> shell;
  Fd video, control;
  int port = 0;

  // The order is fixed: the file must be on the device before the server starts from it, and the
  // forward must exist before the first connection. Returns false as soon as a step fails.
  bool open(const SimulatorProcess& sim, const std::string& serial, const std::string& version = "5.0.1",
            const std::string& extra = "") {
    if (sim.adb({"-s", serial, "push", sim.toolsDir() + "/scrcpy-server", "/data/local/tmp/hb-server.jar"}).exitCode != 0)
      return false;
    { Fd probe = listenLoopback(0, &port); }
    if (sim.adb({"-s", serial, "forward", "tcp:" + std::to_string(port), std::string("localabstract:scrcpy_") + kScid})
            .exitCode != 0)
      return false;
    shell = std::make_unique<ServerShell>(sim, serverCommand(serial, version, extra));
    // Up to 50 attempts, each after a pause of 100 ms, since the server needs time to start.
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Fd c = connectLoopback(port);
      if (!c.valid()) continue;
      setReadTimeout(c.get(), 1000);
      char dummy;
      // adb accepts a connection on the forwarded port even if nothing listens on the device yet.
      // Only the dummy byte proves that the server itself has answered.
      if (readExact(c.get(), &dummy, 1)) {
        video = std::move(c);
        break;
      }
    }
    if (!video.valid()) return false;
    setReadTimeout(video.get(), 5000);
    // The server tells its connections apart by their order, video first and control second, so
    // this one must wait until the video connection is confirmed.
    control = connectLoopback(port);
    if (control.valid()) setReadTimeout(control.get(), 5000);
    return control.valid();
  }
};

// Reads the stream in its fixed order of codec name, size, configuration and key frame, lets
// ffprobe decode it, then sends control messages and checks the replies and the simulator's log.
TEST(ScreenServer, StreamsDecodableVideoAndRecordsControlMessages) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  Session s;
  ASSERT_TRUE(s.open(*sim, "SIMPHONE01"));
  char codec[4];
  ASSERT_TRUE(readExact(s.video.get(), codec, 4));
  EXPECT_EQ(std::string(codec, 4), "h264");

  Packet p;
  ASSERT_TRUE(readPacket(s.video.get(), &p));
  ASSERT_TRUE(p.size);
  EXPECT_EQ(p.width, 576u);  // 1080 x 2400 with the longest side capped at 1280
  EXPECT_EQ(p.height, 1280u);
  ASSERT_TRUE(readPacket(s.video.get(), &p));
  ASSERT_TRUE(p.config);
  // The configuration goes in front of the key frame, because a decoder can't start without it.
  std::string stream = p.payload;
  ASSERT_TRUE(readPacket(s.video.get(), &p));
  EXPECT_TRUE(p.key) << "the first picture is a key frame";
  stream += p.payload;
  // The key frame and these ten packets must make up the 11 frames ffprobe counts, so each of the
  // ten has to be a picture.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(readPacket(s.video.get(), &p));
    stream += p.payload;
  }
  std::string file = sim->root() + "/stream.h264";
  std::ofstream(file, std::ios::binary) << stream;
  ProgramOutput probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                    "stream=width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", file});
  EXPECT_EQ(probe.out, "width=576\nheight=1280\nnb_read_frames=11\n") << probe.err;

  // Control messages, byte for byte as the host builds them.
  std::string touch = std::string("\x02\x00", 2) + std::string(8, '\xff') + std::string("\x00\x00\x01\x68\x00\x00\x01\x40\x02\xd0\x05\x00\xff\xff", 14) +
                      std::string(8, '\0');
  // Type 1, a four-byte length of 2, then the text.
  std::string text = std::string("\x01\x00\x00\x00\x02", 5) + "hi";
  // Type 0, action 0, the four-byte key code 3, then eight zero bytes.
  std::string key = std::string("\x00\x00\x00\x00\x00\x03", 6) + std::string(8, '\0');
  // Type 9, the eight-byte sequence 5, a zero paste flag and the four-byte length 3. "abc" is a
  // separate literal because its letters are hex digits and would be read as part of the \x03
  // escape.
  std::string setClip = std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x03", 14) + "abc";
  std::string getClip("\x08\x00", 2);
  // The order matters twice: the log below is checked by position, and the get-clipboard must
  // follow the set-clipboard to return "abc".
  for (const auto* m : {&touch, &text, &key, &setClip, &getClip}) ASSERT_TRUE(writeAll(s.control.get(), *m));

  // The set-clipboard is acknowledged with its sequence, the get-clipboard answered with the text.
  std::string reply(9 + 8, '\0');
  ASSERT_TRUE(readExact(s.control.get(), reply.data(), reply.size()));
  EXPECT_EQ(toHex(reply), "010000000000000005" "0000000003616263");

  // Gives the simulator time to record all five messages before the log is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto log = getJson(*sim, "/control?serial=SIMPHONE01");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0]["hex"], toHex(touch));
  EXPECT_EQ(log[0]["name"], "inject_touch_event");
  // Eight 0xff bytes read as a signed number.
  EXPECT_EQ(log[0]["pointer_id"], -1);
  // From the bytes 00 00 01 68, 256 + 104 = 360; the y value 00 00 01 40 is 256 + 64 = 320.
  EXPECT_EQ(log[0]["x"], 360);
  EXPECT_EQ(log[0]["y"], 320);
  EXPECT_EQ(log[0]["pressure"], 65535);
  EXPECT_EQ(log[1]["text"], "hi");
  EXPECT_EQ(log[2]["keycode"], 3);
  EXPECT_EQ(log[3]["hex"], toHex(setClip));
  EXPECT_EQ(log[4]["hex"], "0800");
  EXPECT_EQ(getJson(*sim, "/device?serial=SIMPHONE01")["clipboard"], "abc");

  // Reset video: a new size, configuration and key frame follow promptly.
  ASSERT_TRUE(writeAll(s.control.get(), std::string(1, '\x11')));
  // Pictures already in flight come first.
  bool sawSize = false, sawConfig = false;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(readPacket(s.video.get(), &p));
    sawSize = sawSize || p.size;
    // A configuration counts only after a new size, so one left over from the old stream isn't
    // taken for the answer.
    sawConfig = sawConfig || (sawSize && p.config);
    // Leaving the loop here keeps the key frame in p, which the check below relies on.
    if (sawConfig && p.key) break;
  }
  EXPECT_TRUE(sawConfig && p.key) << "no configuration and key frame after reset video; last packet size=" << p.size << " config=" << p.config << " key=" << p.key;
}

// Takes one server through an injected log line, a stall, a resume and its end. The device must be
// connected by adb first, because open addresses it by that serial.
TEST(ScreenServer, InjectedLinesStallAndEnd) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  sim->adb({"connect", "127.0.0.1:5555"});
  Session s;
  ASSERT_TRUE(s.open(*sim, "127.0.0.1:5555"));
  EXPECT_TRUE(s.shell->waitFor("[server] INFO: Device:"));
  postJson(*sim, "/serverline?serial=127.0.0.1:5555", "[server] WARN: Video capture reset\n");
  EXPECT_TRUE(s.shell->waitFor("[server] WARN: Video capture reset\n"));

  char codec[4];
  ASSERT_TRUE(readExact(s.video.get(), codec, 4));
  Packet p;
  ASSERT_TRUE(readPacket(s.video.get(), &p));
  // 720 x 1280 already fits max_size=1280, so it isn't scaled.
  EXPECT_EQ(p.width, 720u);
  EXPECT_EQ(p.height, 1280u);

  postJson(*sim, "/video?serial=127.0.0.1:5555&do=stall", "");
  // Drain what was in flight, then nothing more arrives.
  setReadTimeout(s.video.get(), 400);
  // At up to 30 pictures a second one is due about every 33 ms, so 400 ms of silence means the
  // stall took hold. Reaching 30 packets means it did not.
  int drained = 0;
  while (readPacket(s.video.get(), &p)) ASSERT_LT(++drained, 30);
  // Back to the longer timeout, so that the restart may take more than 400 ms.
  setReadTimeout(s.video.get(), 5000);
  postJson(*sim, "/video?serial=127.0.0.1:5555&do=resume", "");
  ASSERT_TRUE(readPacket(s.video.get(), &p));
  EXPECT_TRUE(p.size) << "a resumed stream starts a new encoding session";

  postJson(*sim, "/video?serial=127.0.0.1:5555&do=end", "");
  // The limit keeps the loop from running on if the stream doesn't end.
  int packets = 0;
  while (readPacket(s.video.get(), &p)) ASSERT_LT(++packets, 100);
  // Waiting for the child first means the server is gone before its count is checked below.
  EXPECT_EQ(s.shell->finish(), 0) << "the server's shell ends with the server";
  EXPECT_EQ(getJson(*sim, "/device?serial=127.0.0.1:5555")["servers_running"], 0);
}

TEST(ScreenServer, ClipboardChangesAreSentWhenAutosyncIsOn) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  Session s;
  ASSERT_TRUE(s.open(*sim, "SIMPHONE01"));
  // A get-clipboard answered proves the server holds the control connection before the clipboard changes.
  ASSERT_TRUE(writeAll(s.control.get(), std::string("\x08\x00", 2)));
  char header[5];
  ASSERT_TRUE(readExact(s.control.get(), header, 5));
  // The cast to uint8_t keeps bytes from 0x80 up from turning negative before the shift.
  size_t length = (size_t(uint8_t(header[1])) << 24) | (size_t(uint8_t(header[2])) << 16) |
                  (size_t(uint8_t(header[3])) << 8) | size_t(uint8_t(header[4]));
  // The old text must be read off completely, or its bytes would be taken for the start of the
  // next message.
  std::string current(length, '\0');
  ASSERT_TRUE(readExact(s.control.get(), current.data(), current.size()));
  postJson(*sim, "/device?serial=SIMPHONE01", R"({"clipboard": "從裝置複製"})");
  // The length byte 0x0f is 15: five characters of three UTF-8 bytes each.
  std::string expected = std::string("\x00\x00\x00\x00\x0f", 5) + "從裝置複製";
  std::string got(expected.size(), '\0');
  ASSERT_TRUE(readExact(s.control.get(), got.data(), got.size()));
  EXPECT_EQ(toHex(got), toHex(expected));
}

// Uses ServerShell directly, as Session::open would keep trying to connect to a server that
// doesn't start.
TEST(ScreenServer, FailsToStartAsTheRealServerDoes) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  sim->adb({"connect", "127.0.0.1:5555"});
  // Pushed to this device alone; the last case depends on the file being absent from the other
  // one.
  sim->adb({"-s", "127.0.0.1:5555", "push", sim->toolsDir() + "/scrcpy-server", "/data/local/tmp/hb-server.jar"});
  struct Case {
    std::string serial, version, extra, expected;
  } cases[] = {
      {"127.0.0.1:5555", "5.0", "", "The server version (5.0.1) does not match the client (5.0)"},
      {"127.0.0.1:5555", "5.0.1", "video_encoder=c2.android.avc.encoder",
       "Video encoder 'c2.android.avc.encoder' for h264 not found"},
      {"SIMPHONE01", "5.0.1", "", "ClassNotFoundException"},  // the server file was never pushed there
  };
  for (const auto& c : cases) {
    ServerShell shell(*sim, serverCommand(c.serial, c.version, c.extra));
    // Returns once the server has ended, so a case here must be one where it refuses to start.
    // After that the output is complete and can be searched without waiting.
    shell.finish();
    EXPECT_NE(shell.output().find(c.expected), std::string::npos) << shell.output();
  }
}

}  // namespace
}  // namespace devicesim
