#pragma once

// The threads that run a server's plain requests. Included by host/net sources only.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace host::net::detail {

// Reused threads, started as work comes, up to a limit (0: none), and ended after a while without work, so
// an idle process keeps none of them and a burst costs at most the limit.
class RequestPool : public std::enable_shared_from_this<RequestPool> {
 public:
  explicit RequestPool(size_t limit, std::chrono::milliseconds idleEnd = std::chrono::seconds(10))
      : limit_(limit), idleEnd_(idleEnd) {}
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // Runs job on a pool thread, now or once one is free; never waits. Hold the pool in a shared pointer.
  void run(std::function<void()> job);
  // Threads alive now.
  size_t threads() const;

 private:
  void work();

  const size_t limit_;
  const std::chrono::milliseconds idleEnd_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0;
};

}  // namespace host::net::detail
