// H.264 access units into RTP packets (1200-byte MTU) on one core: a 4 MiB key frame with its parameter sets,
// and 30 KB P frames as a 60 fps desktop stream sends them. Rates are per CPU second of this thread.
//
//   build/bench/rtp_packetize_bench [--passes 200]
#include <fmt/format.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "webrtc/rtp/h264_packetizer.h"

using namespace host;

namespace {

std::string unit(std::size_t sliceBytes, bool key) {
  std::mt19937 rng(7);
  std::string au = std::string("\0\0\0\1\x09\xf0", 6);
  if (key) au += std::string("\0\0\0\1\x67\x42\xc0\x1f", 8) + std::string("\0\0\0\1\x68\xce\x3c\x80", 8);
  au += key ? std::string("\0\0\0\1\x65", 5) : std::string("\0\0\0\1\x41", 5);
  for (std::size_t i = 0; i < sliceBytes; ++i) {
    char c = static_cast<char>(rng());
    au += c == 0 ? '\x03' : c;  // no start codes inside, as emulation prevention guarantees
  }
  return au;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void measure(const char* name, const std::string& au, int passes) {
  webrtc::h264Packetizer packetizer(102, 1, 0, 1200);
  std::size_t bytes = 0;
  double start = cpuSeconds();
  for (int i = 0; i < passes; ++i)
    packetizer.packetize(au, std::uint32_t(i) * 1500, [&](std::string& p) { bytes += p.size(); });
  double spent = cpuSeconds() - start;
  fmt::print("{}: {:.0f} MB/s of access units, {:.2f} M packets/s, {:.0f} ns a packet\n", name,
             double(au.size()) * passes / spent / 1e6, packetizer.packetCount() / spent / 1e6,
             spent * 1e9 / packetizer.packetCount());
  if (bytes == 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--passes") == 0) passes = std::atoi(argv[i + 1]);
  measure("4 MiB key frame", unit(4 << 20, true), passes);
  measure("30 KB P frame", unit(30000, false), passes * 100);
}
