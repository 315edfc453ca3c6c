// Device video through the relay against the same video straight from the host. One session is fed like a
// scrcpy server; one viewer in a child process acknowledges every message as the phone app does, either on the
// host's loopback "/ws" (direct) or on the relay service's "/h/<host>/ws" (the relay program, build/relay, in
// a process of its own, carrying it over a tunnel that the host's relay link opens to its own "/ws").
//   - throughput: packets fed as fast as the viewer's window allows (no more than 3 MiB unacknowledged), so the
//     figure is what the road's round trip lets through;
//   - paced: 60 fps at 8 Mbit/s, the share delivered and each message's delay from its feed time (a monotonic
//     stamp in the payload, finer than the frame's millisecond wall clock) to its receipt.
// The host's CPU time excludes the feeding thread; the relay's is read from /proc.
//
//   build/bench/relay_bench [--seconds 10] [--fps 60] [--kbps 8000]
//   (child) relay_bench --viewer URL
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "bench_child.h"
#include "bench_measure.h"
#include "core/options.h"
#include "core/server.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/file_system.h"
#include "relay/relay_loop.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"
#include "stream/frame.h"
#include "stream/viewer.h"
#include "stream/ws_handler.h"
#include "support/loop_session.h"
#include "support/posix/relay_program.h"
#include "support/test_folder.h"

using namespace host;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace host::bench;

namespace {

struct Settings {
  int seconds = 10;
  int fps = 60;
  int kbps = 8000;
};

// Another process's CPU time, from /proc/PID/stat (user and system ticks, fields 14 and 15).
double processCpuSeconds(int pid) {
  auto text = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!text.ok()) return 0;
  std::istringstream in(text.value.substr(text.value.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && in >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

std::string loadAverage() {
  auto text = platform::readFile("/proc/loadavg");
  return text.ok() ? std::string(trimSpace(text.value)) : "?";
}

// The child: one viewer that acknowledges every video message; prints "ready" once the configuration came,
// and its figures when a line arrives on standard input.
int runViewer(const std::string& url) {
  auto ws = net::dialWebSocket(url);
  if (!ws.ok()) {
    std::printf("failed: %s\n", ws.err.text().c_str());
    return 1;
  }
  std::int64_t bytes = 0, messages = 0, first = 0, last = 0;
  std::vector<double> delays;
  std::mutex mu;
  std::atomic<bool> ready{false};
  std::thread reader([&] {
    std::int64_t total = 0;
    for (auto m = ws.value->read(); m.ok(); m = ws.value->read()) {
      if (!m.value.binary) continue;
      const std::string& d = m.value.data;
      total += std::int64_t(d.size());
      ws.value->sendText(R"({"t":"a","n":)" + std::to_string(total) + "}");
      if (d.empty() || (d[0] & 1)) {  // the configuration
        ready = true;
        continue;
      }
      if (d.size() < frameHeaderLen + 8) continue;
      std::int64_t stamp;
      std::memcpy(&stamp, d.data() + frameHeaderLen, sizeof stamp);
      std::int64_t now = nowNanos();
      std::lock_guard lock(mu);
      if (messages == 0) first = now;
      last = now;
      ++messages;
      bytes += std::int64_t(d.size());
      delays.push_back(double(now - stamp) / 1000.0);
    }
  });
  for (int i = 0; i < 2000 && !ready; ++i) std::this_thread::sleep_for(5ms);
  std::fputs(ready ? "ready\n" : "failed: no configuration message\n", stdout);
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  ws.value->closeNow();
  reader.join();
  std::lock_guard lock(mu);
  std::printf("%s\n", jsonWrite(Json{{"messages", messages},
                                     {"bytes", bytes},
                                     {"span", double(last - first) / 1e9},
                                     {"p50", percentile(delays, 0.50)},
                                     {"p99", percentile(delays, 0.99)}})
                          .c_str());
  std::fflush(stdout);
  return 0;
}

struct RunResult {
  int fed = 0;
  double seconds = 0;     // feeding time
  double hostCpu = 0;     // CPU seconds per second, feeding thread excluded
  double relayCpu = 0;    // the relay program's, per second
  double throughput = 0;  // video bytes per second at the viewer
  double share = 0;       // messages received / fed
  double p50 = 0, p99 = 0;
};

enum class Pace { Window, Fixed };

// The relay service and the host's link to it, set up once: a paired phone's token opens the relay road.
struct RelayRoad {
  test::TempFolder folder;
  test::RelayProgram service{folder.path(), false};
  std::atomic<bool> stop{false};
  std::thread loop;
  std::string hostId, token;

  bool start() {
    if (!service.start()) return fail("the relay program did not start");
    options().relay = service.url("");
    options().relaycfg = folder.path() + "/relay.json";
    relayTimes().firstDelay = 100ms;
    relayLoopClock clock{[] { return Clock::now(); },
                         [this](std::chrono::milliseconds d) {
                           for (auto left = d; left > 0ms && !stop; left -= 10ms) std::this_thread::sleep_for(10ms);
                           return !stop.load();
                         }};
    loop = std::thread([clock] { relayLoop(relayTunnel, clock); });
    for (int i = 0; i < 1000 && !relayStatusNow().online; ++i) std::this_thread::sleep_for(10ms);
    if (!relayStatusNow().online) return fail("the host's relay link did not come up");
    hostId = relayCurrent().HostID;
    relayRequestCodeT("control", 24, false);
    std::string code;
    for (int i = 0; i < 1000 && code.empty(); ++i) {
      code = relayLiveCode();
      std::this_thread::sleep_for(10ms);
    }
    net::HttpCall pair;
    pair.method = "POST";
    pair.url = service.url("/api/phone/pair");
    pair.body = jsonWrite(Json{{"code", code}, {"name", "bench"}, {"device", "bench"}});
    pair.timeout = 10s;
    auto paired = net::httpDo(pair);
    auto doc = jsonRead(paired.ok() ? paired.value.body : "");
    token = doc.ok() ? doc.value.value("token", "") : "";
    return token.empty() ? fail("no phone token") : true;
  }
  ~RelayRoad() {
    stop = true;
    service.stop();
    if (loop.joinable()) loop.join();
  }
  std::string url(int index) const {
    return service.wsUrl("/h/" + hostId + "/ws?i=" + std::to_string(index) + "&k=" + token);
  }
  static bool fail(const std::string& why) {
    fmt::print(stderr, "relay road: {}\n", why);
    return false;
  }
};

// Feeds one fresh session for s.seconds to a viewer on the road urlFor gives for the session's index.
RunResult runRoad(const Settings& s, Pace pace, const std::function<std::string(int)>& urlFor, int relayPid) {
  static int nextIndex = 960;
  auto loop = test::LoopSession::make(nextIndex++);
  loop.feed("h264" + test::sizePacket(720, 1280) + test::videoPacket("SPS-PPS", true, false, 0));
  Child child({"--viewer", urlFor(loop.s->index())});
  std::string line = child.readLine();
  if (line != "ready") {
    fmt::print(stderr, "viewer: {}\n", line);
    std::exit(1);
  }
  viewerPtr v;
  {
    std::lock_guard lock(loop.s->mu);
    if (!loop.s->viewers.empty()) v = *loop.s->viewers.begin();
  }
  if (!v) std::exit(1);

  const size_t packetBytes = size_t(s.kbps) * 1000 / 8 / s.fps;
  const std::int64_t messageBytes = std::int64_t(frameHeaderLen + packetBytes);
  std::mt19937 rng(7);
  std::string filler(packetBytes, '\0');
  for (auto& c : filler) c = char(rng());
  std::int64_t sent0;
  {
    std::lock_guard lock(loop.s->mu);
    sent0 = v->sent;
  }
  std::int64_t fedBytes = 0;
  // What the viewer will have been sent, less what it acknowledged: the fan-out drops pictures beyond its window.
  auto unacknowledged = [&] {
    std::lock_guard lock(loop.s->mu);
    return sent0 + fedBytes - v->acked;
  };

  RunResult r;
  double cpu0 = cpuSeconds(), feeder0 = cpuSeconds(RUSAGE_THREAD), relay0 = processCpuSeconds(relayPid);
  auto start = Clock::now();
  auto end = start + std::chrono::seconds(s.seconds);
  for (int i = 0;; ++i) {
    if (pace == Pace::Fixed) {
      if (i >= s.fps * s.seconds) break;
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / s.fps));
    } else {
      while (Clock::now() < end && unacknowledged() + messageBytes > viewerWindowBytes)
        std::this_thread::sleep_for(20us);
      if (Clock::now() >= end) break;
    }
    std::string payload = filler;
    std::int64_t t = nowNanos();
    std::memcpy(payload.data(), &t, sizeof t);
    loop.feed(test::videoPacket(payload, false, i % (2 * s.fps) == 0, std::uint64_t(i) * 1000000 / s.fps));
    fedBytes += messageBytes;
    ++r.fed;
  }
  std::this_thread::sleep_for(500ms);  // the last pictures arrive
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  double feeder = cpuSeconds(RUSAGE_THREAD) - feeder0;
  r.hostCpu = (cpuSeconds() - cpu0 - feeder) / elapsed;
  r.relayCpu = relayPid ? (processCpuSeconds(relayPid) - relay0) / elapsed : 0;
  child.writeLine("done");
  auto figures = jsonRead(child.readLine());
  child.wait();
  loop.s->close();
  if (!figures.ok()) std::exit(1);
  const Json& f = figures.value;
  double span = f.value("span", 0.0);
  r.throughput = span > 0 ? double(f.value("bytes", std::int64_t(0))) / span : 0;
  r.share = r.fed ? double(f.value("messages", std::int64_t(0))) / r.fed : 0;
  r.p50 = f.value("p50", 0.0);
  r.p99 = f.value("p99", 0.0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = platform::commandLineArgs(argc, argv);
  options().tools = platform::tempDir();  // no adb: removing the forward of the fake session fails quietly
  if (args.size() == 3 && args[1] == "--viewer") return runViewer(args[2]);
  Settings s;
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--seconds") s.seconds = std::stoi(args[i + 1]);
    else if (args[i] == "--fps") s.fps = std::stoi(args[i + 1]);
    else if (args[i] == "--kbps") s.kbps = std::stoi(args[i + 1]);
  }

  // The host's own server, as startServer builds it (guard included) with the one route the bench needs.
  net::Router router;
  router.add("/ws", handleWS);
  net::TestServer local(authMiddleware([router](net::Response& w, net::Request& r) { router.serve(w, r); }));
  options().listen = "127.0.0.1:" + std::to_string(local.port());
  RelayRoad relay;
  if (!relay.start()) return 1;
  auto direct = [&](int index) { return local.wsUrl("/ws?i=" + std::to_string(index)); };
  auto relayed = [&](int index) { return relay.url(index); };

  fmt::print("load average before: {}\n", loadAverage());
  fmt::print("{} s per run; paced runs at {} fps, {} kbit/s ({} bytes a packet)\n", s.seconds, s.fps, s.kbps,
             s.kbps * 1000 / 8 / s.fps);
  fmt::print("| Road | throughput (window-limited) | paced: delivered | paced: delay p50 / p99 | "
             "paced: host CPU per second | paced: relay CPU per second |\n|---|---|---|---|---|---|\n");
  RunResult rows[2][2];
  const char* names[2] = {"direct", "relay"};
  for (int road = 0; road < 2; ++road) {
    const auto& urlFor = road == 0 ? std::function<std::string(int)>(direct) : std::function<std::string(int)>(relayed);
    int pid = road == 0 ? 0 : relay.service.pid();
    rows[road][0] = runRoad(s, Pace::Window, urlFor, pid);
    rows[road][1] = runRoad(s, Pace::Fixed, urlFor, pid);
    const RunResult& w = rows[road][0];
    const RunResult& p = rows[road][1];
    fmt::print("| {} | {:.1f} MB/s | {:.1f} % | {:.0f} µs / {:.0f} µs | {:.1f} ms | {} |\n", names[road],
               w.throughput / 1e6, p.share * 100, p.p50, p.p99, p.hostCpu * 1000,
               road == 0 ? std::string("—") : fmt::format("{:.1f} ms", p.relayCpu * 1000));
  }
  // The p99 of two separate runs is no difference of delays (it came out negative once): each road's is given.
  fmt::print("relay throughput: {:.1f} % of direct; added delay p50 {:.0f} µs; "
             "p99 {:.0f} µs direct, {:.0f} µs relayed\n",
             100 * rows[1][0].throughput / rows[0][0].throughput, rows[1][1].p50 - rows[0][1].p50, rows[0][1].p99,
             rows[1][1].p99);
  fmt::print("load average after: {}\n", loadAverage());
  return 0;
}
