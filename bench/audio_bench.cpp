// Desktop audio under load: the real capture (a sound server of the bench's own with a tone playing, ffmpeg
// encoding) and 1 or 20 "/wsaudio" listeners in a child process, so that the CPU time measured here is the
// host side alone (capture, conversion, ADTS cutting, fan-out, sends; ffmpeg and the sound server excluded).
// Every 100 ms the bench also hands the hub a marked frame carrying the time it left; the listeners report
// how long marked frames took to arrive: the path from a frame leaving ffmpeg's reader to its receipt.
//
//   build/bench/audio_bench [--listeners 1,20] [--seconds 5]
//   (child) audio_bench --listen URL N SECONDS
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/audio_handler.h"
#include "audio/audio_hub.h"
#include "base/strings.h"
#include "core/options.h"
#include "net/server_fixture.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/posix/pulse_server.h"
#include "support/posix/tone_player.h"
#include "support/test_folder.h"
#include "support/ws_viewer.h"

using namespace host;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kMark[] = "MARK";

std::int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The child: n listeners for the given seconds; prints the marked frames' delays in microseconds, one a line.
int listen(const std::string& url, int n, int seconds) {
  std::mutex mu;
  std::vector<std::int64_t> delays;
  std::vector<std::unique_ptr<test::ViewerClient>> clients;
  for (int i = 0; i < n; ++i) {
    clients.push_back(test::ViewerClient::open(url, false, [&](const std::string& m) {
      if (m.size() < 12 || m.compare(0, 4, kMark) != 0) return;
      std::int64_t sent;
      std::memcpy(&sent, m.data() + 4, 8);
      std::lock_guard lock(mu);
      delays.push_back((nowNanos() - sent) / 1000);
    }));
    if (!clients.back()) return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  clients.clear();
  for (auto d : delays) fmt::print("{}\n", d);
  return 0;
}

void run(test::PulseServer&, net::TestServer& server, int listeners, int seconds) {
  auto exe = platform::executablePath().value;
  platform::ProcessSpec child{exe, {"--listen", server.wsUrl("/wsaudio"), std::to_string(listeners),
                                    std::to_string(seconds + 4)}};
  child.output = platform::OutputMode::OutputOnly;
  auto p = platform::startProcess(child);
  if (!p.ok()) {
    fmt::print("child: {}\n", p.err.text());
    return;
  }
  std::string out;
  std::thread reader([&] {
    char buf[4096];
    while (true) {
      auto got = p.value->stdoutPipe()->read(buf, sizeof buf);
      if (!got.ok() || got.value == 0) break;
      out.append(buf, got.value);
    }
  });
  // Capture and encoder start-up, then the measured span.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double cpu0 = cpuSeconds();
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
    std::string marked(300, '\0');
    std::memcpy(marked.data(), kMark, 4);
    std::int64_t now = nowNanos();
    std::memcpy(marked.data() + 4, &now, 8);
    desktopAudio().broadcast(std::make_shared<const std::string>(std::move(marked)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double cpu = cpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  p.value->wait();
  reader.join();
  std::vector<std::int64_t> delays;
  for (const auto& line : split(out, '\n', false))
    if (auto v = parseInt(line)) delays.push_back(*v);
  std::sort(delays.begin(), delays.end());
  auto pct = [&](double q) { return delays.empty() ? 0 : delays[size_t(q * double(delays.size() - 1))]; };
  fmt::print("listeners {:3}: host CPU {:6.1f} ms/s; frame to listener {} samples, median {} us, p99 {} us\n",
             listeners, cpu / wall * 1000, delays.size(), pct(0.5), pct(0.99));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the idle stop between runs
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--listen") return listen(args[1], std::stoi(args[2]), std::stoi(args[3]));
  std::vector<int> counts{1, 20};
  int seconds = 5;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--listeners") {
      counts.clear();
      for (const auto& c : split(args[i + 1], ',')) counts.push_back(std::stoi(c));
    } else if (args[i] == "--seconds") {
      seconds = std::stoi(args[i + 1]);
    }
  }
  std::string err;
  auto pulse = test::PulseServer::start(48000, 2, &err);
  if (!pulse) {
    fmt::print("no sound server: {}\n", err);
    return 1;
  }
  platform::setEnv("PULSE_SERVER", pulse->server());
  test::TempFolder tools;
  options().tools = tools.path();
  auto tone = test::TonePlayer::start(tools.path(), "tone", &err);
  net::TestServer server([](net::Response& w, net::Request& r) { handleAudio(w, r); });
  for (int n : counts) run(*pulse, server, n, seconds);
  return 0;
}
