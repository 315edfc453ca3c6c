// What the second relay node on a phone's road costs: phones on node A watching hosts on node B, against
// phones and hosts on the same node, side by side in one run.
//
// build/bench/relay_nodes_bench [--pairs 4] [--seconds 4] [--pings 2000]
//
// Starts two build/relay nodes on one database file and plays, in this process, P hosts and P phones. Same
// node: host and phone on A, the tunnel to A. Two nodes: the host's control socket and tunnel on B, the phone
// on A, so each message passes B then A. Per arrangement: the round trip of a small text message the host
// echoes (p50, p99, one at a time on one pair), then P pairs streaming 64 KiB binary messages host to phone for
// the given seconds, with the CPU of both relay processes (from /proc) per forwarded MB.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/json.h"
#include "bench_measure.h"
#include "net/http_client.h"
#include "net/websocket.h"
#include "platform/system.h"
#include "support/posix/relay_nodes.h"
#include "support/test_folder.h"

namespace {

using namespace std::chrono_literals;
using host::Json;

constexpr size_t kMessage = 64 * 1024;
constexpr const char* kSecret = "bench-node-secret-0123456789abcdef";

double processCpuSeconds(int pid) {
  auto text = host::platform::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!text.ok()) return 0;
  std::istringstream in(text.value.substr(text.value.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && in >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

Json postJson(const std::string& url, const Json& body) {
  host::net::HttpCall call;
  call.method = "POST";
  call.url = url;
  call.body = host::jsonWrite(body);
  call.timeout = 10s;
  auto got = host::net::httpDo(call);
  if (!got.ok()) return Json::object();
  auto doc = host::jsonRead(got.value.body);
  return doc.ok() && doc.value.is_object() ? doc.value : Json::object();
}

// One host (control socket and tunnels on hostNode) and its phone (on phoneNode).
struct Pair {
  const host::test::RelayNodeProgram *hostNode = nullptr, *phoneNode = nullptr;
  std::string hostId, secret, token;
  host::net::WebSocketPtr ctl;
  std::thread hostThread;
  std::vector<std::thread> tunnels;
  std::atomic<bool> stop{false};
  bool stream = false;  // tunnels send 64 KiB messages as fast as they go; else they echo

  bool setUp(int index) {
    auto reg = postJson(hostNode->url("/api/host/register"), {{"name", "pc" + std::to_string(index)}});
    hostId = reg.value("hostId", "");
    secret = reg.value("secret", "");
    if (hostId.empty()) return false;
    auto dialled = host::net::dialWebSocket(hostNode->wsUrl("/host/ctl?hostId=" + hostId + "&secret=" + secret));
    if (!dialled.ok()) return false;
    ctl = std::move(dialled.value);
    ctl->read();  // "tokens"
    ctl->sendText(R"({"t":"paircode","role":"control","hours":0,"transfer":false})");
    std::string code;
    while (code.empty()) {
      auto m = ctl->read();
      if (!m.ok()) return false;
      auto doc = host::jsonRead(m.value.data);
      if (doc.ok() && doc.value.value("t", "") == "paircode") code = doc.value.value("code", "");
    }
    token = postJson(phoneNode->url("/api/phone/pair"), {{"code", code}, {"name", "phone"}, {"device", "d"}})
                .value("token", "");
    if (token.empty()) return false;
    hostThread = std::thread([this] { answerOpens(); });
    return true;
  }

  void answerOpens() {
    while (true) {
      auto m = ctl->read();
      if (!m.ok()) return;
      auto doc = host::jsonRead(m.value.data);
      if (!doc.ok() || doc.value.value("t", "") != "open") continue;
      std::string sid = doc.value.value("sid", "");
      tunnels.emplace_back([this, sid] {
        auto t = host::net::dialWebSocket(
            hostNode->wsUrl("/host/tunnel?hostId=" + hostId + "&secret=" + secret + "&sid=" + sid));
        if (!t.ok()) return;
        if (stream) {
          auto message = std::make_shared<const std::string>(kMessage, 'v');
          while (!stop && !t.value->send({message, true})) {
          }
        } else {
          for (auto m = t.value->readShared(); m.ok() && !stop; m = t.value->readShared())
            if (t.value->send(std::move(m.value))) break;
        }
        t.value->closeNow();
      });
    }
  }

  host::net::WebSocketPtr phone() {
    auto p = host::net::dialWebSocket(phoneNode->wsUrl("/h/" + hostId + "/ws?k=" + token));
    if (!p.ok()) return nullptr;
    p.value->setReadLimit(1 << 20);
    return std::move(p.value);
  }

  ~Pair() {
    stop = true;
    if (ctl) ctl->closeNow();
    if (hostThread.joinable()) hostThread.join();
    for (auto& t : tunnels) t.join();
  }
};

struct Outcome {
  double p50Ms = 0, p99Ms = 0, mbPerSecond = 0, cpuPerMb = 0;
  bool ok = false;
};

Outcome measure(const host::test::RelayNodeProgram& hostNode, const host::test::RelayNodeProgram& phoneNode,
                const std::vector<int>& relayPids, int pairs, int seconds, int pings) {
  Outcome out;
  // Round trips, one at a time on one pair.
  {
    Pair echo;
    echo.hostNode = &hostNode;
    echo.phoneNode = &phoneNode;
    if (!echo.setUp(0)) return out;
    auto phone = echo.phone();
    if (!phone) return out;
    std::vector<double> rtt;
    for (int i = 0; i < pings + 100; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      if (phone->sendText(R"({"t":"ping","n":)" + std::to_string(i) + "}")) return out;
      if (!phone->read().ok()) return out;
      if (i >= 100) rtt.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    out.p50Ms = host::bench::percentile(rtt, 0.5);
    out.p99Ms = host::bench::percentile(rtt, 0.99);
    phone->closeNow();
  }
  // Streams, P pairs at once.
  std::atomic<std::uint64_t> received{0};
  std::vector<std::unique_ptr<Pair>> all;
  std::vector<std::thread> phones;
  std::atomic<bool> stop{false};
  for (int i = 0; i < pairs; ++i) {
    all.push_back(std::make_unique<Pair>());
    all.back()->hostNode = &hostNode;
    all.back()->phoneNode = &phoneNode;
    all.back()->stream = true;
    if (!all.back()->setUp(i + 1)) return out;
  }
  for (auto& p : all)
    phones.emplace_back([&, pair = p.get()] {
      auto ws = pair->phone();
      if (!ws) return;
      while (!stop) {
        auto m = ws->read();
        if (!m.ok()) break;
        received += m.value.data.size();
      }
      ws->closeNow();
    });
  auto cpuNow = [&] {
    double sum = 0;
    for (int pid : relayPids) sum += processCpuSeconds(pid);
    return sum;
  };
  std::this_thread::sleep_for(1s);
  const std::uint64_t bytes0 = received;
  const double cpu0 = cpuNow();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double mb = double(received - bytes0) / 1e6;
  const double cpu = cpuNow() - cpu0;
  stop = true;
  all.clear();  // the hosts' tunnels close, which ends the phones' reads
  for (auto& t : phones) t.join();
  out.mbPerSecond = mb / seconds;
  out.cpuPerMb = mb > 0 ? cpu / mb : 0;
  out.ok = mb > 0;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 4, seconds = 4, pings = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (a == "--pairs") pairs = v;
    if (a == "--seconds") seconds = v;
    if (a == "--pings") pings = v;
  }
  host::test::TempFolder folder;
  const std::string secretFile = folder.path() + "/secret";
  if (host::platform::writeFile(secretFile, kSecret)) return 1;
  const std::string db = folder.path() + "/relay.db";
  host::test::RelayNodeProgram a(folder.path(), db, "a", secretFile), b(folder.path(), db, "b", secretFile);
  if (!a.start() || !b.start()) {
    fmt::print(stderr, "the relay nodes did not start\n");
    return 1;
  }
  const std::vector<int> pids = {a.pid(), b.pid()};
  Outcome same = measure(a, a, pids, pairs, seconds, pings);
  Outcome two = measure(b, a, pids, pairs, seconds, pings);
  if (!same.ok || !two.ok) {
    fmt::print(stderr, "a road did not carry\n");
    return 1;
  }
  auto load = host::platform::readFile("/proc/loadavg");
  fmt::print("cores {}, load {}", std::thread::hardware_concurrency(), load.ok() ? load.value : "?\n");
  fmt::print("{:<26} {:>9} {:>9} {:>12} {:>16}\n", "road", "rtt p50", "rtt p99", "MB/s", "relays' CPU/MB");
  for (auto [name, o] : {std::pair{"phone and host on A", same}, std::pair{"phone on A, host on B", two}})
    fmt::print("{:<26} {:>6.3f} ms {:>6.3f} ms {:>12.1f} {:>13.2f} ms\n", name, o.p50Ms, o.p99Ms, o.mbPerSecond,
               o.cpuPerMb * 1e3);
  fmt::print("second node adds: rtt p50 {:+.3f} ms, p99 {:+.3f} ms; CPU per MB {:.2f}x\n", two.p50Ms - same.p50Ms,
             two.p99Ms - same.p99Ms, same.cpuPerMb > 0 ? two.cpuPerMb / same.cpuPerMb : 0);
  return 0;
}
