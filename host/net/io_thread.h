#pragma once

// The thread a dialled connection's socket work runs on. Included by host/net sources only.

#include <memory>
#include <optional>
#include <thread>

#include "net/beast.h"

namespace host::net::detail {

// An io_context and the one thread that runs it until the last owner lets go. Connections dialled beside
// another share it, so a message forwarded between them never changes threads. Every connection that uses
// it holds it, so it outlives their sockets: the last owner's release waits for their handlers to finish.
class IoThread {
 public:
  IoThread()
      : ioc_(std::make_unique<asio::io_context>(1)),
        work_(asio::make_work_guard(*ioc_)),
        thread_([io = ioc_.get()] { io->run(); }) {}
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  ~IoThread() {
    work_.reset();
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Released by a handler on this thread: joining would wait for itself, and run() is still using the
      // io_context, so both are left to end on their own (the context is not freed, as serverIo()'s never is).
      thread_.detach();
      (void)ioc_.release();
      return;
    }
    thread_.join();
  }

  asio::io_context& ioc() { return *ioc_; }

 private:
  std::unique_ptr<asio::io_context> ioc_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
};

}  // namespace host::net::detail
