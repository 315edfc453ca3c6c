#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

namespace host::test {

// Resident memory of this process in bytes; 0 where the system has no /proc.
inline std::uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// The largest growth of resident memory from construction until growth() is asked, sampled every 5 ms.
class ResidentPeak {
 public:
  ResidentPeak() : before_(residentBytes()), peak_(before_), sampler_([this] {
    while (!done_) {
      peak_ = std::max<std::uint64_t>(peak_, residentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  ~ResidentPeak() { stop(); }

  std::uint64_t growth() {
    stop();
    return peak_ - before_;
  }

 private:
  void stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
  }

  const std::uint64_t before_;
  std::atomic<std::uint64_t> peak_;
  std::atomic<bool> done_ = false;
  std::thread sampler_;
};

}  // namespace host::test
