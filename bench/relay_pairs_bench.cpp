// The relay program forwarding for many pairs at once, against one pair, and against a bare TCP forwarder.
//
// build/bench/relay_pairs_bench [--pairs 8] [--seconds 5] [--io-threads N]
//
// Starts build/relay (its own process; N I/O threads, one per core by default) and plays, in this process, P
// hosts and P phones: each host registers, hands its phone a share code, and answers the phone's "/ws" by
// opening a tunnel and sending 64 KiB binary messages as fast as the road takes them; each phone counts what
// arrives. Throughput is measured with one pair, then with P pairs at once; the relay's CPU per forwarded MB
// is read from /proc. Then the same bytes pass build/bench/tcp_floor (read, write, nothing else) from P
// sources to P sinks, and its CPU per MB is the floor the relay's is compared with.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <fmt/format.h>

#include "base/json.h"
#include "net/http_client.h"
#include "net/websocket.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/test_folder.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using host::Json;

constexpr size_t kMessage = 64 * 1024;

struct Settings {
  int pairs = 8;
  int seconds = 5;
  int ioThreads = 0;
};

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

std::string sibling(const std::string& name) {
  auto exe = host::platform::executablePath().value;
  return exe.substr(0, exe.rfind('/')) + "/" + name;
}

// A child program that writes the port it listens on to a ready file.
struct Child {
  std::unique_ptr<host::platform::Process> process;
  int port = 0;
  bool start(const std::string& program, std::vector<std::string> args, const std::string& ready) {
    host::platform::ProcessSpec cmd;
    cmd.program = program;
    cmd.args = std::move(args);
    cmd.output = host::platform::OutputMode::Discard;
    auto p = host::platform::startProcess(cmd);
    if (!p.ok()) return false;
    process = std::move(p.value);
    for (int i = 0; i < 500 && port == 0; ++i) {
      auto text = host::platform::readFile(ready);
      if (text.ok() && !text.value.empty() && text.value.back() == '\n') port = std::stoi(text.value);
      if (port == 0) std::this_thread::sleep_for(10ms);
    }
    return port > 0;
  }
  ~Child() {
    if (process) {
      process->kill();
      process->wait();
    }
  }
};

Json postJson(const std::string& url, const Json& body) {
  host::net::HttpCall call;
  call.method = "POST";
  call.url = url;
  call.body = host::jsonWrite(body);
  call.timeout = 10s;
  auto got = host::net::httpDo(call);
  if (!got.ok()) return Json();
  auto doc = host::jsonRead(got.value.body);
  return doc.ok() ? doc.value : Json();
}

// One host and its phone through the relay.
struct Pair {
  std::string base, ws;
  std::string hostId, secret, token;
  host::net::WebSocketPtr ctl;
  std::thread hostThread;
  std::vector<std::thread> senders;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t>* received = nullptr;

  bool setUp(int index) {
    auto reg = postJson(base + "/api/host/register", {{"name", "pc" + std::to_string(index)}});
    hostId = reg.value("hostId", "");
    secret = reg.value("secret", "");
    if (hostId.empty()) return false;
    auto dialled = host::net::dialWebSocket(ws + "/host/ctl?hostId=" + hostId + "&secret=" + secret);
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
    token = postJson(base + "/api/phone/pair", {{"code", code}, {"name", "phone"}, {"device", "d"}})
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
      senders.emplace_back([this, sid] {
        auto t = host::net::dialWebSocket(ws + "/host/tunnel?hostId=" + hostId + "&secret=" + secret + "&sid=" + sid);
        if (!t.ok()) return;
        auto message = std::make_shared<const std::string>(kMessage, 'v');
        while (!stop && !t.value->send({message, true})) {
        }
        t.value->closeNow();
      });
    }
  }

  // The phone: reads until stop, counting into *received.
  std::thread phone() {
    return std::thread([this] {
      auto p = host::net::dialWebSocket(ws + "/h/" + hostId + "/ws?k=" + token);
      if (!p.ok()) return;
      p.value->setReadLimit(1 << 20);
      while (!stop) {
        auto m = p.value->read();
        if (!m.ok()) break;
        received->fetch_add(m.value.data.size());
      }
      p.value->closeNow();
    });
  }

  ~Pair() {
    stop = true;
    if (ctl) ctl->closeNow();
    if (hostThread.joinable()) hostThread.join();
    for (auto& s : senders) s.join();
  }
};

struct Outcome {
  double mbPerSecond = 0, cpuPerMb = 0;
};

// P pairs streaming at once for the given seconds after a second's warm-up.
Outcome throughRelay(const std::string& base, const std::string& ws, int pid, int pairs, int seconds) {
  std::atomic<std::uint64_t> received{0};
  std::vector<std::unique_ptr<Pair>> all;
  for (int i = 0; i < pairs; ++i) {
    all.push_back(std::make_unique<Pair>());
    all.back()->base = base;
    all.back()->ws = ws;
    all.back()->received = &received;
    if (!all.back()->setUp(i)) {
      fmt::print(stderr, "pair {} did not set up\n", i);
      return {};
    }
  }
  std::vector<std::thread> phones;
  for (auto& p : all) phones.push_back(p->phone());
  std::this_thread::sleep_for(1s);
  const std::uint64_t bytes0 = received;
  const double cpu0 = processCpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double mb = double(received - bytes0) / 1e6;
  const double cpu = processCpuSeconds(pid) - cpu0;
  for (auto& p : all) p->stop = true;
  for (auto& p : all) p->ctl->closeNow();
  all.clear();  // the hosts' tunnels close, which ends the phones' reads
  for (auto& t : phones) t.join();
  return {mb / seconds, mb > 0 ? cpu / mb : 0};
}

// The same bytes through the bare forwarder: P sources write, P sinks count.
Outcome throughFloor(const std::string& folder, int pairs, int seconds) {
  asio::io_context ioc;
  asio::ip::tcp::acceptor sinkAcceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const int sinkPort = sinkAcceptor.local_endpoint().port();
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> sinks;  // the accepting thread's, joined after it
  std::thread accepting([&] {
    for (int i = 0; i < pairs; ++i) {
      auto s = std::make_shared<asio::ip::tcp::socket>(ioc);
      sinkAcceptor.accept(*s);
      sinks.emplace_back([s, &received, &stop] {
        std::vector<char> buf(kMessage);
        boost::system::error_code ec;
        while (!stop) {
          size_t n = s->read_some(asio::buffer(buf), ec);
          if (ec) break;
          received += n;
        }
      });
    }
  });
  Child floor;
  if (!floor.start(sibling("tcp_floor"), {std::to_string(sinkPort), folder + "/floor.ready"}, folder + "/floor.ready"))
    fmt::print(stderr, "tcp_floor did not start\n");
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> sources;
  for (int i = 0; i < pairs; ++i) {
    auto s = std::make_shared<asio::ip::tcp::socket>(ioc);
    s->connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(floor.port)});
    sources.push_back(s);
  }
  accepting.join();
  std::vector<std::thread> writers;
  for (auto& s : sources)
    writers.emplace_back([s, &stop] {
      std::string chunk(kMessage, 'v');
      boost::system::error_code ec;
      while (!stop && !ec) asio::write(*s, asio::buffer(chunk), ec);
    });
  std::this_thread::sleep_for(1s);
  const std::uint64_t bytes0 = received;
  const int pid = floor.process->pid();
  const double cpu0 = processCpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double mb = double(received - bytes0) / 1e6;
  const double cpu = processCpuSeconds(pid) - cpu0;
  stop = true;
  for (auto& s : sources) s->shutdown(asio::ip::tcp::socket::shutdown_both);
  floor.process->kill();
  for (auto& w : writers) w.join();
  for (auto& t : sinks) t.join();
  return {mb / seconds, mb > 0 ? cpu / mb : 0};
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (a == "--pairs") s.pairs = v;
    if (a == "--seconds") s.seconds = v;
    if (a == "--io-threads") s.ioThreads = v;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = s.ioThreads > 0 ? s.ioThreads : static_cast<int>(cores);
  host::test::TempFolder folder;
  Child relay;
  if (!relay.start(sibling("../relay"),
                   {"--listen", "127.0.0.1:0", "--db", folder.path() + "/relay.db", "--ready-file",
                    folder.path() + "/relay.ready", "--io-threads", std::to_string(threads)},
                   folder.path() + "/relay.ready")) {
    fmt::print(stderr, "the relay program did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(relay.port);
  const std::string ws = "ws://127.0.0.1:" + std::to_string(relay.port);
  const int pid = relay.process->pid();
  Outcome one = throughRelay(base, ws, pid, 1, s.seconds);
  Outcome many = throughRelay(base, ws, pid, s.pairs, s.seconds);
  Outcome floor = throughFloor(folder.path(), s.pairs, s.seconds);
  auto load = host::platform::readFile("/proc/loadavg");
  fmt::print("cores {}, relay I/O threads {}, load {}", cores, threads, load.ok() ? load.value : "?\n");
  fmt::print("relay, 1 pair:      {:8.1f} MB/s, relay CPU {:.2f} ms per MB\n", one.mbPerSecond, one.cpuPerMb * 1e3);
  fmt::print("relay, {} pairs:     {:8.1f} MB/s ({:.2f}x one pair), relay CPU {:.2f} ms per MB\n", s.pairs,
             many.mbPerSecond, one.mbPerSecond > 0 ? many.mbPerSecond / one.mbPerSecond : 0, many.cpuPerMb * 1e3);
  fmt::print("tcp_floor, {} pairs: {:8.1f} MB/s, CPU {:.2f} ms per MB; relay / floor {:.2f}\n", s.pairs,
             floor.mbPerSecond, floor.cpuPerMb * 1e3, floor.cpuPerMb > 0 ? many.cpuPerMb / floor.cpuPerMb : 0);
  return 0;
}
