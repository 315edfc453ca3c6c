// Device video fan-out under load: one session fed like a scrcpy server (60 fps, 8 Mbit/s of packets) and
// viewers on loopback "/ws" connections that acknowledge as the phone app does. The viewers run in a child
// process so the CPU time measured here is the host side alone. Beside each run, in the same process, runs the
// floor: one thread writing the same messages, WebSocket frame header included, at the same rate to as many
// plain loopback sockets, which is the least any sender can spend. With --ir the host run is repeated under
// callgrind at a lower frame rate to count instructions per packet per viewer.
//
//   build/bench/stream_bench [--viewers 1,10,50] [--seconds 5] [--fps 60] [--kbps 8000] [--after 60] [--ir]
#include <fmt/format.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "bench_child.h"
#include "bench_measure.h"
#include "base/strings.h"
#include "core/options.h"
#include "net/tcp_listen.h"
#include "net/server_fixture.h"
#include "platform/process.h"
#include "platform/system.h"
#include "stream/ws_handler.h"
#include "support/loop_session.h"
#include "support/ws_viewer.h"

using namespace host;
using Clock = std::chrono::steady_clock;
using namespace host::bench;

namespace {

struct Settings {
  std::vector<int> viewers{1, 10, 50};
  int seconds = 5;
  int fps = 60;
  int kbps = 8000;
  bool ir = false;
  int after = 60;  // seconds to wait after the runs before the memory is read once more
};

// This process's resident memory in MB.
double rssMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb / 1024;
}

int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The floor's receiving side: connects n sockets to port and reads them until the sender closes them,
// acknowledging each message of msgBytes.
int runFloorClients(int port, int n, size_t msgBytes) {
  std::vector<net::TcpConnPtr> conns;
  for (int i = 0; i < n; ++i) {
    auto c = net::dialTcp("127.0.0.1", port);
    if (!c.ok()) return 1;
    conns.push_back(std::move(c.value));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // After each whole message, an acknowledgement as a phone sends it: a masked text frame of 24 bytes.
  const std::string_view payload = R"({"t":"a","n":1234567890})";
  static_assert(std::string_view(R"({"t":"a","n":1234567890})").size() == 24);
  std::string ack = {char(0x81), char(0x80 | 24), 1, 2, 3, 4};
  ack += payload;
  std::vector<std::thread> readers;
  for (auto& c : conns)
    readers.emplace_back([&c, &ack, msgBytes] {
      std::vector<char> buf(65536);
      size_t pending = 0;
      while (true) {
        auto got = c->read(buf.data(), buf.size());
        if (!got.ok() || got.value == 0) return;
        for (pending += got.value; pending >= msgBytes; pending -= msgBytes)
          if (c->writeAll(ack)) return;
      }
    });
  for (auto& t : readers) t.join();
  return 0;
}

// The child: opens the viewers, records each picture's delay from its feed time, and prints the figures.
int runClients(const std::string& url, int viewers, int packets, int seconds) {
  std::mutex mu;
  std::vector<double> delays;
  std::vector<std::unique_ptr<test::ViewerClient>> clients;
  for (int i = 0; i < viewers; ++i) {
    auto c = test::ViewerClient::open(url, true, [&](const std::string& m) {
      if (m.size() < 13 + 12 || (m[0] & 1)) return;
      std::int64_t sent;
      std::memcpy(&sent, m.data() + 13, sizeof sent);
      double us = double(nowNanos() - sent) / 1000.0;
      std::lock_guard lock(mu);
      delays.push_back(us);
    });
    if (!c) return 1;
    clients.push_back(std::move(c));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds + 3));
  Json counts = Json::array();
  for (const auto& c : clients) counts.push_back(c->videoMessages() - 1);  // less the configuration message
  {
    std::lock_guard lock(mu);
    std::printf("%s\n", jsonWrite(Json{{"counts", counts},
                                       {"p50", percentile(delays, 0.50)},
                                       {"p99", percentile(delays, 0.99)},
                                       {"max", percentile(delays, 1.0)},
                                       {"packets", packets}})
                            .c_str());
    std::fflush(stdout);
  }
  // Not under mu: a viewer's reader that is handing over a late picture waits for it, and ending the viewer
  // waits for its reader.
  clients.clear();
  return 0;
}

struct RunResult {
  Json clients;
  double cpuPerSecond = 0;
  int packets = 0;
  int threads = 0;  // the host process's threads halfway through the run
  double rss = 0;   // and its resident memory, MB
};

// One run of the host side with n viewers.
RunResult runHost(const Settings& s, int viewers, bool underCallgrind) {
  static int nextIndex = 950;
  auto loop = test::LoopSession::make(nextIndex++);
  loop.feed("h264" + test::sizePacket(720, 1280) + test::videoPacket("SPS-PPS", true, false, 0));
  net::Router router;
  router.add("/ws", handleWS);
  net::TestServer server([router](net::Response& w, net::Request& r) { router.serve(w, r); });
  const int packets = s.fps * s.seconds;

  Child child({"--client", server.wsUrl("/ws?i=" + std::to_string(loop.s->index())), std::to_string(viewers),
               std::to_string(packets), std::to_string(s.seconds)});
  if (child.readLine() != "ready") std::exit(1);

  const size_t packetBytes = size_t(s.kbps) * 1000 / 8 / s.fps;
  std::mt19937 rng(7);
  std::string filler(packetBytes, '\0');
  for (auto& c : filler) c = char(rng());
  RunResult r;
  double cpu0 = cpuSeconds(), feeder0 = cpuSeconds(RUSAGE_THREAD);
  auto start = Clock::now();
  if (underCallgrind) CALLGRIND_START_INSTRUMENTATION;
  for (int i = 0; i < packets; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / s.fps));
    if (i == packets / 2) {
      r.threads = threadCount();
      r.rss = rssMb();
    }
    std::string payload = filler;
    std::int64_t t = nowNanos();
    std::memcpy(payload.data(), &t, sizeof t);
    std::memcpy(payload.data() + 8, &i, sizeof i);
    loop.feed(test::videoPacket(payload, false, i % (2 * s.fps) == 0, std::uint64_t(i) * 1000000 / s.fps));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last pictures leave
  if (underCallgrind) CALLGRIND_STOP_INSTRUMENTATION;
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The feeding thread plays the device: its writes are not the host's work.
  double feeder = cpuSeconds(RUSAGE_THREAD) - feeder0;
  r.cpuPerSecond = (cpuSeconds() - cpu0 - feeder) / elapsed;
  r.packets = packets;
  auto result = jsonRead(child.readLine());
  r.clients = result.ok() ? result.value : Json();
  child.wait();
  loop.s->close();
  return r;
}

// The floor with n sockets: CPU seconds per second of one thread writing each message to every socket.
double runFloor(const Settings& s, int n) {
  auto listener = net::listenTcp("127.0.0.1", 0);
  if (!listener.ok()) std::exit(1);
  const size_t packetBytes = size_t(s.kbps) * 1000 / 8 / s.fps;
  const size_t body = frameHeaderLen + packetBytes;
  const size_t frameBytes = body + (body < 65536 ? 4 : 10);
  Child child({"--floor-client", std::to_string(listener.value->port()), std::to_string(n), std::to_string(frameBytes)});
  std::vector<net::TcpConnPtr> conns;
  for (int i = 0; i < n; ++i) {
    auto c = listener.value->accept();
    if (!c.ok()) std::exit(1);
    conns.push_back(std::move(c.value));
  }
  if (child.readLine() != "ready") std::exit(1);
  // A server's binary WebSocket frame: opcode byte, 126 and a 16-bit length (or 127 and 64 bits), no mask.
  std::string msg(1, char(0x82));
  if (body < 65536) {
    msg += char(126);
    msg += char(body >> 8);
    msg += char(body & 0xff);
  } else {
    msg += char(127);
    for (int i = 7; i >= 0; --i) msg += char(std::uint64_t(body) >> (8 * i));
  }
  msg.append(body, 'f');
  const int packets = s.fps * s.seconds;
  double cpu0 = cpuSeconds();
  auto start = Clock::now();
  for (int i = 0; i < packets; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / s.fps));
    for (auto& c : conns) c->writeAll(msg);
    // One acknowledgement read back from each, as the host reads its viewers'.
    char ack[30];
    for (auto& c : conns)
      for (size_t got = 0; got < sizeof ack;) {
        auto n = c->read(ack + got, sizeof ack - got);
        if (!n.ok() || n.value == 0) break;
        got += n.value;
      }
  }
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  double perSecond = (cpuSeconds() - cpu0) / elapsed;
  conns.clear();
  child.wait();
  return perSecond;
}

// Runs this program with --callgrind under valgrind and gives the instructions it counted.
double instructionsUnderCallgrind(const Settings& s, int viewers) {
  std::string outFile = platform::tempDir() + "/stream_bench.callgrind." + std::to_string(viewers);
  platform::ProcessSpec vg{.program = "valgrind",
                           .args = {"--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + outFile,
                                    platform::executablePath().value, "--callgrind", std::to_string(viewers),
                                    std::to_string(s.seconds), std::to_string(s.fps), std::to_string(s.kbps)},
                           .output = platform::OutputMode::Discard};
  auto run = platform::runProcess(vg);
  if (!run.ok()) return -1;
  auto text = platform::readFile(outFile);
  platform::removeFile(outFile);
  if (!text.ok()) return -1;
  for (const auto& line : split(text.value, '\n'))
    if (startsWith(line, "totals:")) return double(parseInt(trimSpace(line.substr(7))).value_or(-1));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto args = platform::commandLineArgs(argc, argv);
  options().tools = platform::tempDir();  // no adb: removing the forward of the fake session fails quietly
  if (args.size() == 6 && args[1] == "--client")
    return runClients(args[2], std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]));
  if (args.size() == 5 && args[1] == "--floor-client")
    return runFloorClients(std::stoi(args[2]), std::stoi(args[3]), size_t(std::stoll(args[4])));
  Settings s;
  if (args.size() == 6 && args[1] == "--callgrind") {
    s.seconds = std::stoi(args[3]);
    s.fps = std::stoi(args[4]);
    s.kbps = std::stoi(args[5]);
    runHost(s, std::stoi(args[2]), true);
    return 0;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    auto value = [&] { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (a == "--viewers") {
      s.viewers.clear();
      for (const auto& v : split(value(), ',', false)) s.viewers.push_back(std::stoi(v));
    } else if (a == "--seconds") {
      s.seconds = std::stoi(value());
    } else if (a == "--fps") {
      s.fps = std::stoi(value());
    } else if (a == "--kbps") {
      s.kbps = std::stoi(value());
    } else if (a == "--after") {
      s.after = std::stoi(value());
    } else if (a == "--ir") {
      s.ir = true;
    }
  }
  fmt::print("{} fps, {} kbit/s, {} s per run\n", s.fps, s.kbps, s.seconds);
  fmt::print("| Viewers | delivered per viewer (min / mean) | added latency p50 / p99 / max | host CPU per second | "
             "floor CPU per second | host / floor | added by the viewers since the row before, host / floor | host threads | "
             "host RSS |{}\n",
             s.ir ? " instructions per packet per viewer | per packet for each further viewer |" : "");
  double prevIr = -1;
  int prevN = 0;
  double prevHost = -1, prevFloor = 0;
  for (int n : s.viewers) {
    RunResult r = runHost(s, n, false);
    double floor = runFloor(s, n);
    double minShare = 1e9, sum = 0;
    for (const auto& c : r.clients["counts"]) {
      double share = c.get<double>() / r.packets;
      minShare = std::min(minShare, share);
      sum += share;
    }
    double mean = r.clients["counts"].empty() ? 0 : sum / double(r.clients["counts"].size());
    std::string ir;
    if (s.ir) {
      Settings slow = s;
      slow.fps = 10;
      slow.seconds = 3;
      double total = instructionsUnderCallgrind(slow, n);
      double packets = double(slow.fps * slow.seconds);
      std::string marginal = prevIr < 0 ? "—" : fmt::format("{:.0f}", (total - prevIr) / (packets * (n - prevN)));
      ir = fmt::format(" {:.0f} | {} |", total / (packets * n), marginal);
      prevIr = total;
      prevN = n;
    }
    // What the further viewers cost over what as many further sockets cost the floor.
    std::string marginal = prevHost < 0 || floor <= prevFloor
                               ? "—"
                               : fmt::format("{:.2f}×", (r.cpuPerSecond - prevHost) / (floor - prevFloor));
    prevHost = r.cpuPerSecond;
    prevFloor = floor;
    fmt::print("| {} | {:.1f} % / {:.1f} % | {:.0f} µs / {:.0f} µs / {:.0f} µs | {:.1f} ms | {:.1f} ms | {:.1f}× | {} | {} | {:.1f} MB |{}\n",
               n, minShare * 100, mean * 100, r.clients["p50"].get<double>(), r.clients["p99"].get<double>(),
               r.clients["max"].get<double>(), r.cpuPerSecond * 1000, floor * 1000, r.cpuPerSecond / floor, marginal,
               r.threads, r.rss, ir);
  }
  if (s.after > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(s.after));
    fmt::print("{} s after the last viewers left: host RSS {:.1f} MB, {} threads\n", s.after, rssMb(), threadCount());
  }
  return 0;
}
