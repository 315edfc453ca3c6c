// The host program under a burst of connections: N clients connect at once, each sends one request and then
// keeps its connection open. Reports what was refused or never accepted, "/api/list" while the burst lasts,
// the host's peak and after-burst memory and threads, and the owner check's cost with many sockets open.
//
//   build/bench/conn_bench [N...]        (default 1000 10000; needs about 2 N + 20,000 descriptors)
//   build/bench/conn_bench --owner-check (the owner check alone)
#include <fmt/format.h>
#include <sys/resource.h>

// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_measure.h"
#include "devicesim_harness.h"
#include "net/http_client.h"
#include "platform/peer_owner.h"
#include "platform/posix/sock_diag.h"
#include "platform/proc_net_tcp.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/tcp_endpoint.h"
#include "support/posix/xvfb.h"
#include "support/ws_viewer.h"

using namespace host;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One reading of a process's resident memory and thread count. The zeros stay in place when the
// process's status can no longer be read.
struct ProcStatus {
  double rssMb = 0;
  int threads = 0;
};

// Walks the status file word by word, so values and units that are not wanted simply pass as keys
// that match nothing. The kernel gives VmRSS in kB: 204800 becomes 200.0 MB. For a process that
// has gone, the file does not open and the zeros are returned.
ProcStatus statusOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  ProcStatus s;
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kb;
      in >> kb;
      s.rssMb = kb / 1024;
    } else if (key == "Threads:") {
      in >> s.threads;
    }
  }
  return s;
}

// Binding to port 0 makes the kernel pick an unused port. The acceptor closes on return, which
// leaves the port for the host to bind itself.
int freePort() {
  asio::io_context ioc;
  tcp::acceptor a(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// N clients on one I/O thread: connect, send one request, read the first bytes of the answer, stay open.
struct Burst {
  // Every client starts as pending and moves once to one of the other three; those still pending
  // at the end are reported as unanswered.
  enum Outcome { pending, served, refused503, failed };
  // Declared first so that it is destroyed last: the sockets refer to it and must go before it.
  asio::io_context ioc;
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  std::vector<Outcome> outcomes;
  // One read buffer for each client. Pending reads point into these, so the vector must not be
  // resized while the burst runs.
  std::vector<std::array<char, 64>> heads;
  // Clients without an outcome yet, not open sockets. Atomic because the main thread polls it
  // while the I/O thread counts it down.
  std::atomic<int> open{0};

  // Only queues the connects; they complete once a thread runs ioc. Call it before that thread
  // starts, since the vectors are filled here without a lock.
  void start(int port, int n) {
    sockets.resize(n);
    outcomes.assign(n, pending);
    heads.resize(n);
    open = n;
    // Static because asio::buffer only refers to the text, which has to outlive every write.
    // HTTP/1.1 without a "Connection: close" header asks the server to keep the connection.
    static const std::string request = "GET /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    tcp::endpoint to(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    for (int i = 0; i < n; ++i) {
      sockets[i] = std::make_unique<tcp::socket>(ioc);
      // Connect, write and read are chained, each step started by the handler of the one before,
      // and each path through the chain ends in exactly one finish().
      sockets[i]->async_connect(to, [this, i](const boost::system::error_code& ec) {
        if (ec) return finish(i, failed);
        asio::async_write(*sockets[i], asio::buffer(request), [this, i](const boost::system::error_code& ec, size_t) {
          if (ec) return finish(i, failed);
          // Completes with the first bytes to arrive, which start with the status line: "HTTP/1.1
          // 503 " holds the searched text within 13 bytes. An answer with another status counts as
          // served, whatever that status is.
          sockets[i]->async_read_some(asio::buffer(heads[i]), [this, i](const boost::system::error_code& ec, size_t got) {
            std::string_view head(heads[i].data(), got);
            if (ec || got == 0) return finish(i, failed);
            finish(i, head.find(" 503 ") != std::string_view::npos ? refused503 : served);
          });
        });
      });
    }
  }
  // Leaves the socket open on purpose, since the burst measures a host holding all its
  // connections. A second call for the same client would let open reach zero too early.
  void finish(int i, Outcome o) {
    outcomes[i] = o;
    --open;
  }
  // The outcomes are plain values written by the I/O thread, so count only after that thread has
  // been joined.
  int count(Outcome o) const {
    int n = 0;
    for (auto x : outcomes) n += x == o;
    return n;
  }
  void closeAll() {
    for (auto& s : sockets) {
      boost::system::error_code ignored;
      s->close(ignored);
    }
    sockets.clear();
  }
};

// Raises the descriptor limit to its hard maximum; gives it.
int raiseDescriptorLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  // Raising the soft limit up to the hard one needs no privilege. The result is capped at
  // 1,048,576 so that an unlimited value still fits an int.
  setrlimit(RLIMIT_NOFILE, &lim);
  return int(std::min<rlim_t>(lim.rlim_cur, 1 << 20));
}

// The owner check for one connection while many other sockets are open: the kernel's answer for the one
// socket against a read of both whole tables.
void ownerCheck(int others) {
  // Both ends of every connection live in this process. One thread can connect and then accept,
  // because the kernel completes a loopback connect from the listen queue.
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  acceptor.listen(4096);
  std::vector<tcp::socket> held;
  held.reserve(size_t(others) + 2);
  // Each turn adds two sockets, a client and its accepted end: 20,000 others come from 10,000
  // turns.
  for (int i = 0; i + 1 < others; i += 2) {
    held.emplace_back(ioc);
    boost::system::error_code ec;
    held.back().connect(acceptor.local_endpoint(), ec);
    if (ec) break;
    held.push_back(acceptor.accept(ec));
    if (ec) break;
  }
  tcp::socket client(ioc);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  auto text = [](const tcp::endpoint& e) { return e.address().to_string() + ":" + std::to_string(e.port()); };
  // The addresses as the accepting side sees them: peer is the client's end, which is the socket
  // whose owner is looked up.
  const std::string peer = text(server.remote_endpoint()), local = text(server.local_endpoint());
  auto self = *platform::parseEndpoint(peer), other = *platform::parseEndpoint(local);

  const int rounds = 2000;
  auto start = Clock::now();
  bool ours = true;
  // The && stops calling after a first false answer, so the average covers all 2000 checks only
  // when the printed "ours" is true.
  for (int i = 0; i < rounds; ++i) ours = ours && platform::loopbackPeerIsOurs(peer, local);
  double diagMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
  const int tableRounds = 10;
  start = Clock::now();
  for (int i = 0; i < tableRounds; ++i)
    for (const char* t : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      auto table = platform::readFile(t);
      if (table.ok() && platform::tableSocketOwner(table.value, self, other)) break;
    }
  double tableMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / tableRounds;
  fmt::print("owner check with {} other sockets open: sock_diag {:.3f} ms a connection (ours: {}), whole tables {:.1f} ms\n",
             held.size(), diagMs, ours, tableMs);
}

}  // namespace

// The phases share one host process, so each memory figure includes what earlier phases left
// behind: idle, viewers joining and leaving, a quiet minute, then the bursts in the order given.
// The owner check comes last, after the host has ended.
int main(int argc, char** argv) {
  // Line buffering shows each result as it is ready, even when the output goes to a file or pipe
  // during this long run.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The other sockets of the owner check: 20,000, or as many as the descriptor limit leaves room for.
  const int others = std::min(20000, raiseDescriptorLimit() - 256);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--owner-check") {
      ownerCheck(others);
      return 0;
    }
    sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000};

  std::string error;
  // A display of its own for the desktop viewer; the host captures it with the system's ffmpeg.
  auto xvfb = test::Xvfb::start("1280x720x24", &error);
  // Set before the host starts, so that it can inherit the display. Without Xvfb the run goes on
  // and only the desktop viewer is left out.
  if (xvfb) platform::setEnv("DISPLAY", xvfb->display());
  auto sim = devicesim::SimulatorProcess::start({"", ""}, &error);
  if (!sim) {
    fmt::print(stderr, "simulator: {}\n", error);
    return 1;
  }
  const int port = freePort();
  platform::ProcessSpec cmd{.program = CORVANE_HOST_PROGRAM,
                            .args = {"-dev", "-listen", "127.0.0.1:" + std::to_string(port), "-adbport",
                                     std::to_string(sim->adbPort()), "-tools", sim->toolsDir(), "-ldpath",
                                     sim->ldPath(), "-only", "", "-devices", ""},
                            .output = platform::OutputMode::Discard};
  // Puts the simulator's programs ahead of any installed ones of the same name; like DISPLAY, this
  // has to precede the start.
  platform::setEnv("PATH", sim->binDir() + ":" + platform::getEnv("PATH").value_or(""));
  auto host = platform::startProcess(cmd);
  if (!host.ok()) {
    fmt::print(stderr, "host: {}\n", host.err.text());
    return 1;
  }
  const int pid = host.value->pid();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // Waits for the first good list, at most 100 tries with 100 ms between them, and then goes on
  // either way.
  for (int i = 0; i < 100; ++i) {
    auto r = net::httpDo({"GET", base + "/api/list", {}, "", std::chrono::seconds(5)});
    if (r.ok() && r.value.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ProcStatus idle = statusOf(pid);
  fmt::print("idle: RSS {:.1f} MB, {} threads\n", idle.rssMb, idle.threads);

  // Viewers of one device joining and leaving: five rounds of 50, each watching for 5 s.
  for (int round = 1; round <= 5; ++round) {
    std::vector<std::unique_ptr<test::ViewerClient>> viewers;
    for (int i = 0; i < 50; ++i)
      if (auto v = test::ViewerClient::open("ws://127.0.0.1:" + std::to_string(port) + "/ws?i=0", true))
        viewers.push_back(std::move(v));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ProcStatus watching = statusOf(pid);
    // -1 means no viewer counted yet, and it stays -1 if none could connect. Counts of 300, 280
    // and 310 give 280.
    std::int64_t least = -1;
    for (const auto& v : viewers) least = least < 0 ? v->videoMessages() : std::min(least, v->videoMessages());
    viewers.clear();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ProcStatus left = statusOf(pid);
    fmt::print("viewers round {}: {} watching (each got at least {} video messages): RSS {:.1f} MB, {} threads; "
               "1 s after they left: {:.1f} MB, {} threads\n",
               round, 50, least, watching.rssMb, watching.threads, left.rssMb, left.threads);
  }
  // Ten viewers of one device and one of the desktop, for 10 s.
  {
    const std::string ws = "ws://127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<test::ViewerClient>> viewers;
    for (int i = 0; i < 10; ++i)
      if (auto v = test::ViewerClient::open(ws + "/ws?i=0", true)) viewers.push_back(std::move(v));
    auto desk = xvfb ? test::ViewerClient::open(ws + "/wsdesk", true) : nullptr;
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ProcStatus s = statusOf(pid);
    fmt::print("10 device viewers and {} desktop viewer ({} desktop video messages): RSS {:.1f} MB, {} threads\n",
               desk ? 1 : 0, desk ? desk->videoMessages() : 0, s.rssMb, s.threads);
  }
  // The viewers above went out of scope with their block, so this wait gives the host time to
  // release what it frees late.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  ProcStatus churned = statusOf(pid);
  fmt::print("60 s after the viewers left: RSS {:.1f} MB, {} threads\n", churned.rssMb, churned.threads);

  for (int n : sizes) {
    Burst burst;
    std::atomic<bool> stop{false};
    std::vector<double> listMs;
    int listFailed = 0;
    // Sends one request at a time, so slow answers also mean fewer samples. It sees stop only
    // between requests; the join below can therefore last as long as a request's 20 s limit.
    // listMs and listFailed belong to this thread until then.
    std::thread lister([&] {
      while (!stop) {
        auto t0 = Clock::now();
        auto r = net::httpDo({"GET", base + "/api/list", {}, "", std::chrono::seconds(20)});
        if (r.ok() && r.value.status == 200)
          listMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        else
          ++listFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    ProcStatus peak;
    // Memory and threads peak separately, so the two figures may come from different moments.
    std::thread sampler([&] {
      while (!stop) {
        ProcStatus s = statusOf(pid);
        peak.rssMb = std::max(peak.rssMb, s.rssMb);
        peak.threads = std::max(peak.threads, s.threads);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    auto t0 = Clock::now();
    burst.start(port, n);
    // Started after start() has queued work, because an io_context with nothing to do returns at
    // once. It ends early when every client has an outcome.
    std::thread io([&] { burst.ioc.run_for(std::chrono::seconds(30)); });
    while (burst.open > 0 && Clock::now() - t0 < std::chrono::seconds(30)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double burstS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the list goes on with every connection open
    stop = true;
    lister.join();
    sampler.join();
    burst.ioc.stop();
    // After this join no handler runs any more, so this thread may count the outcomes and close
    // the sockets.
    io.join();
    int unanswered = burst.count(Burst::pending);
    // Read before closeAll(), while the burst still holds its connections.
    ProcStatus during = statusOf(pid);
    burst.closeAll();
    // With 150 samples, p50 is the one at index 75, p99 at 148, and the maximum at 149.
    const double p50 = bench::percentile(listMs, 0.5), p99 = bench::percentile(listMs, 0.99);
    const double most = listMs.empty() ? 0 : listMs.back();  // sorted by the percentiles
    fmt::print("N={}: {} served, {} answered 503, {} failed, {} unanswered in {:.1f} s; "
               "/api/list during it p50 {:.1f} ms p99 {:.1f} ms max {:.1f} ms ({} answered, {} failed); "
               "peak RSS {:.1f} MB, {} threads; with all open {:.1f} MB, {} threads\n",
               n, burst.count(Burst::served), burst.count(Burst::refused503), burst.count(Burst::failed), unanswered,
               burstS, p50, p99, most, listMs.size(), listFailed, peak.rssMb, peak.threads, during.rssMb,
               during.threads);
    // The delays count from the closing, so the sleeps are the differences: 5, 25 and 30 s.
    int waited = 0;
    for (int after : {5, 30, 60}) {
      std::this_thread::sleep_for(std::chrono::seconds(after - waited));
      waited = after;
      ProcStatus s = statusOf(pid);
      fmt::print("  {} s after they closed: RSS {:.1f} MB, {} threads\n", after, s.rssMb, s.threads);
    }
  }
  host.value->kill();
  host.value->wait();
  ownerCheck(others);
  return 0;
}
