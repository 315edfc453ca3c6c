// Cutting the desktop capture's output: access units found at their delimiters, split into NAL units and
// framed as viewer messages, on one core. Two inputs: a recorded 8 Mbit/s libx264 stream (made with the
// system ffmpeg) read in 64 KiB pieces, and one 4 MiB key frame. Rates are per CPU second of this thread, so a
// busy machine slows the run but not the figure.
//
//   build/bench/desk_split_bench [--seconds 20] [--passes 20]
#include <fmt/format.h>

#include <time.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "desktop/annexb.h"
#include "platform/process.h"
#include "platform/system.h"

using namespace host;

namespace {

std::string recordStream(int seconds) {
  std::string file = platform::createTempFile("deskbench", ".h264").value;
  platform::ProcessSpec cmd{"ffmpeg",
                            {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                             "testsrc2=s=1920x1080:r=60:d=" + std::to_string(seconds), "-c:v", "libx264", "-preset",
                             "ultrafast", "-tune", "zerolatency", "-x264-params", "repeat-headers=1", "-g", "60", "-bf",
                             "0", "-b:v", "8M", "-maxrate", "10M", "-bufsize", "4M", "-bsf:v",
                             "h264_metadata=aud=insert", "-f", "h264", "-y", file}};
  cmd.output = platform::OutputMode::Separate;
  auto run = platform::runProcess(cmd);
  std::string bytes = platform::readFile(file).value;
  platform::removeFile(file);
  if (!run.ok() || run.value.exitStatus != 0) fmt::print(stderr, "ffmpeg failed: {}\n", run.value.err);
  return bytes;
}

std::string bigKeyFrame(size_t size) {
  std::mt19937 rng(7);
  std::string au = std::string("\0\0\0\1\x09\xf0", 6) + std::string("\0\0\0\1\x67\x42\xc0\x1f", 8) +
                   std::string("\0\0\0\1\x68\xce\x3c\x80", 8) + std::string("\0\0\0\1\x65", 5);
  for (size_t i = 0; i < size; ++i) {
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

// MB/s of the whole path over passes of data, fed in pieces of read bytes.
double measure(const std::string& data, size_t read, int passes, size_t* unitsOut) {
  size_t units = 0, bytes = 0;
  double start = cpuSeconds();
  for (int p = 0; p < passes; ++p) {
    desktop::AccessUnitCutter cutter;
    for (size_t at = 0; at < data.size(); at += read) {
      cutter.feed(std::string_view(data).substr(at, read), [&](std::string_view unit) {
        auto framed = desktop::frameAccessUnit(unit, 0, 0);
        units += (framed.config ? 1 : 0) + (framed.picture ? 1 : 0);
      });
    }
    bytes += data.size();
  }
  double secs = cpuSeconds() - start;
  *unitsOut = units;
  return double(bytes) / 1e6 / secs;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20, passes = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seconds") seconds = std::stoi(argv[i + 1]);
    if (a == "--passes") passes = std::stoi(argv[i + 1]);
  }
  std::string stream = recordStream(seconds);
  if (stream.empty()) return 1;
  size_t units = 0;
  double rate = measure(stream, 65536, passes, &units);
  fmt::print("recorded stream: {:.1f} MB ({} s at 60 fps), {} messages per pass: {:.0f} MB/s\n",
             double(stream.size()) / 1e6, seconds, units / passes, rate);
  std::string key = bigKeyFrame(4 << 20);
  std::string twice = key + key.substr(0, 6);  // the next delimiter ends the first unit
  double keyRate = measure(twice, 65536, passes * 5, &units);
  fmt::print("one 4 MiB key frame: {:.0f} MB/s\n", keyRate);
  return 0;
}
