// "/api/wowstate" against the game window stand-in on an Xvfb of its own: request time over the host's HTTP
// server and route table, the strip read pixel by pixel (one X request each) against its sample row read once,
// from the window's own rendering and from the screen (the rendering forced black).
//
//   build/bench/wowstate_bench [--requests 200]
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "core/routes.h"
#include "game/wow_state.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "posix/xvfb.h"
#include "support/black_rendering.h"
#include "support/wowstrip.h"

using namespace host;

namespace {

const std::string kReply =
    "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n";

struct Figures {
  double median = 0, p99 = 0;
};

// Milliseconds per request, each checked against the reply the strip gives.
Figures measure(const std::string& url, int requests) {
  std::vector<double> ms;
  for (int i = 0; i < requests; ++i) {
    net::HttpCall c;
    c.url = url;
    auto start = std::chrono::steady_clock::now();
    auto got = net::httpDo(c);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!got.ok() || got.value.body != kReply) {
      fmt::print(stderr, "unexpected reply: {}{}\n", got.err.text(), got.value.body);
      std::exit(1);
    }
  }
  return {bench::percentile(ms, 0.5), bench::percentile(ms, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  int requests = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--requests") requests = std::stoi(argv[i + 1]);
  std::string error;
  auto xvfb = test::Xvfb::start("1280x720x24", &error);
  if (!xvfb) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  platform::setEnv("DISPLAY", xvfb->display());
  test::WowStrip strip({"--at", "100,100", "--strip", "1:000000 10-17:00FFFF 20:00FF00 22:FFFFFF 38:FFFFFF"});
  if (!strip.ok()) {
    fmt::print(stderr, "stand-in: {}\n", strip.error());
    return 1;
  }
  routes().clear();
  game::registerWowStateRoute();
  net::Router router = buildRouteTable();
  net::TestServer server([&](net::Response& w, net::Request& r) { router.serve(w, r); });
  std::string url = server.url("/api/wowstate?win=" + strip.winId());

  fmt::print("{} requests each; milliseconds per request (median / p99); load average {}", requests,
             platform::readFile("/proc/loadavg").value);
  for (bool screen : {false, true}) {
    std::unique_ptr<test::BlackRendering> black;
    if (screen) black = std::make_unique<test::BlackRendering>();
    for (bool once : {false, true}) {
      game::readStripRowOnce(once);
      measure(url, 10);  // warm up: the window's redirection, connections
      Figures f = measure(url, requests);
      fmt::print("{:<10} {:<15} {:8.2f} {:8.2f}\n", screen ? "screen" : "rendering",
                 once ? "row read once" : "pixel by pixel", f.median, f.p99);
    }
  }
  return 0;
}
