// Times "/api/list" against the simulator with many running emulators, next to the time of one probe:
// the probes run in parallel, so the list should take about as long as the slowest probe, not their sum.
//
//   build/bench/devlist_bench [emulators]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/devlist.h"
#include "core/options.h"
#include "core/registry.h"
#include "devicesim_harness.h"
#include "emulators/ld.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/system.h"

using namespace host;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Only the ldplayer list is filled, with indexes 0 to emulators - 1 and all running; phones and
// mumu stay empty. The item count expected at the end of main therefore equals the argument.
std::string scenarioWith(int emulators) {
  Json ld = Json::array();
  for (int i = 0; i < emulators; ++i) ld.push_back(Json{{"index", i}, {"name", fmt::format("模擬器-{}", i)}, {"running", true}});
  return jsonWrite(Json{{"phones", Json::array()}, {"ldplayer", ld}, {"mumu", Json::array()}});
}

}  // namespace

int main(int argc, char** argv) {
  int emulators = argc > 1 ? std::atoi(argv[1]) : 40;
  std::string error;
  auto sim = devicesim::SimulatorProcess::start({scenarioWith(emulators), ""}, &error);
  if (!sim) {
    fmt::print(stderr, "simulator: {}\n", error);
    return 1;
  }
  options().adbport = sim->adbPort();
  options().tools = sim->toolsDir();
  options().ldpath = sim->ldPath();
  options().only = "";
  platform::setEnv("PATH", sim->binDir() + ":" + platform::getEnv("PATH").value_or(""));

  net::TestServer server([](net::Response& w, net::Request& r) { handleList(w, r); });
  auto list = [&] {
    resetEmuRefreshThrottle();
    auto start = Clock::now();
    auto reply = net::httpDo({"GET", server.url("/api/list"), {}, "", std::chrono::seconds(60)});
    double ms = msSince(start);
    size_t items = 0;
    if (reply.ok())
      if (auto doc = jsonRead(reply.value.body); doc.ok()) items = doc.value["list"].size();
    return std::make_pair(ms, items);
  };
  list();  // warm-up: first connects
  std::vector<double> listTimes, probeTimes;
  size_t items = 0;
  for (int round = 0; round < 5; ++round) {
    auto [ms, n] = list();
    listTimes.push_back(ms);
    items = n;
  }
  // Every emulator's probe alone, one after another, in the same run: the list's goal is its slowest one.
  for (const auto& snap : allDevs()) {
    auto start = Clock::now();
    probeDevice(snap.fields);
    probeTimes.push_back(msSince(start));
  }
  std::sort(listTimes.begin(), listTimes.end());
  std::sort(probeTimes.begin(), probeTimes.end());
  double probe = probeTimes.empty() ? 0 : probeTimes[probeTimes.size() / 2];
  double slowest = probeTimes.empty() ? 0 : probeTimes.back();
  double sum = 0;
  for (double t : probeTimes) sum += t;
  double listMs = listTimes[listTimes.size() / 2];
  fmt::print("emulators {}  items {}  list median {:.1f} ms  probes alone: median {:.1f} ms, slowest {:.1f} ms, "
             "sum {:.1f} ms  list / slowest probe {:.2f}\n",
             emulators, items, listMs, probe, slowest, sum, slowest > 0 ? listMs / slowest : 0.0);
  return items == size_t(emulators) ? 0 : 1;
}
