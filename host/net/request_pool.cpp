#include "net/request_pool.h"

#include "base/log.h"
#include "base/task.h"

namespace host::net::detail {

void RequestPool::run(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size()) {
      ready_.notify_one();
      return;
    }
    if (limit_ && threads_ >= limit_) return;  // waits in line for a thread to come free
    ++threads_;
  }
  if (Error err = startTask("http-request", [self = shared_from_this()] { self->work(); })) {
    logf("HTTP 請求執行緒無法開始：{}", err.text());
    std::lock_guard lock(mu_);
    --threads_;  // the job waits for one of the others, or for the next request's try
  }
}

size_t RequestPool::threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

void RequestPool::work() {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    bool got = ready_.wait_for(lock, idleEnd_, [&] { return !jobs_.empty(); });
    --idle_;
    if (!got) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it held goes before the thread waits again
    lock.lock();
  }
  --threads_;
}

}  // namespace host::net::detail
