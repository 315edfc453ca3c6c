// WebRTC sending through our stack to one werift phone, inside a network namespace of its own: the time spent inside writeSample per sample (p50/p99), the
// host's CPU per second at 60 samples a second of 16.6 KB, and the units the phone received. Run as root (the
// namespace) with tests/browser's node modules installed.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_measure.h"
#include "rtc/net_namespace.h"
#include "rtc/rtc_phone.h"
#include "webrtc/rtc_stack.h"

namespace host::test {
std::string& netNamespaceProblem() {
  static std::string problem;
  return problem;
}
}  // namespace host::test

using namespace host;
using namespace std::chrono_literals;

static std::int64_t threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// One stack's figures, printed under its name; false when it could not be measured.
static bool measure(const char* name, webrtc::rtcStack& stack) {
  std::string why;
  auto phone = test::rtcPhone::start(Json(), &why);
  if (!phone) {
    std::fprintf(stderr, "phone: %s\n", why.c_str());
    return false;
  }
  auto offer = phone->waitFor("offer", 20s);
  if (!offer) return false;
  std::atomic<bool> up{false};
  auto got = stack.answer((*offer)["sdp"].get<std::string>(), webrtc::rtcIceSettings{},
                          {[&](std::string_view s) { up = up || s == "connected"; }, {}, {}});
  if (got.err) {
    std::fprintf(stderr, "answer: %s\n", got.err.text().c_str());
    return false;
  }
  phone->send({{"t", "answer"}, {"sdp", got.answerSdp}});
  for (int i = 0; i < 100 && !up; ++i) std::this_thread::sleep_for(100ms);
  if (!up) {
    std::fprintf(stderr, "not connected\n");
    return false;
  }

  // One non-IDR slice of 16.6 KB; its contents do not matter to the packetiser.
  std::string unit("\0\0\0\1\x41", 5);
  unit.resize(16600, '\x5a');
  constexpr int kRate = 60, kSeconds = 10;
  std::vector<double> inside, insideCpu;  // wall and this thread's CPU: a gap between them is waiting
  double cpu0 = bench::cpuSeconds();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRate * kSeconds; ++i) {
    std::this_thread::sleep_until(start + i * std::chrono::microseconds(1'000'000 / kRate));
    auto t0 = bench::nowNanos();
    auto c0 = threadCpuNanos();
    got.conn->writeSample(unit, std::chrono::microseconds(1'000'000 / kRate));
    insideCpu.push_back(double(threadCpuNanos() - c0) / 1e3);
    inside.push_back(double(bench::nowNanos() - t0) / 1e3);
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = bench::cpuSeconds() - cpu0;
  std::this_thread::sleep_for(500ms);
  size_t received = phone->drain("au").size();
  got.conn->close();
  std::printf(
      "%s: writeSample: p50 %.1f us, p99 %.1f us (its thread's CPU: p50 %.1f us, p99 %.1f us); host CPU %.1f ms per "
      "second; %zu of %d units received\n",
      name, bench::percentile(inside, 0.5), bench::percentile(inside, 0.99), bench::percentile(insideCpu, 0.5),
      bench::percentile(insideCpu, 0.99), cpu / wall * 1000, received, kRate * kSeconds);
  return true;
}

int main() {
  std::string problem = test::enterTestNetNamespace();
  if (!problem.empty()) {
    std::fprintf(stderr, "no network namespace: %s\n", problem.c_str());
    return 1;
  }
  auto backend = webrtc::makeRtcBackend();
  if (!backend.stack) {
    std::fprintf(stderr, "%s\n", backend.err.c_str());
    return 1;
  }
  bool ok = measure("our stack", *backend.stack);
  return ok ? 0 : 1;
}
