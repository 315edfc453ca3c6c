#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "base/signal.h"
#include "base/timers.h"

namespace host {

class Context;
using ContextPtr = std::shared_ptr<Context>;

// A cancellation scope: ends when cancelled, when its deadline passes, or when its parent ends. Work bound to
// it (a child process, a socket) registers a callback that stops the work when it ends.
class Context : public Waitable, public std::enable_shared_from_this<Context> {
 public:
  // The root context: never ends.
  static ContextPtr background();
  static ContextPtr withCancel(const ContextPtr& parent);
  static ContextPtr withDeadline(const ContextPtr& parent, std::chrono::steady_clock::time_point deadline);
  static ContextPtr withTimeout(const ContextPtr& parent, std::chrono::milliseconds timeout);

  ~Context() override;

  void cancel();
  bool done() const { return done_.isSet(); }
  bool ready() const override { return done(); }
  // "context canceled" or "context deadline exceeded" once ended; nothing before.
  Error err() const;
  std::optional<std::chrono::steady_clock::time_point> deadline() const { return deadline_; }

  // Waits until the context ends, at most timeout; true when it ended.
  bool waitFor(std::chrono::milliseconds timeout) { return done_.waitFor(timeout); }

  using CallbackId = std::uint64_t;
  // Runs fn once when the context ends (at once, on this thread, when it already has). The id removes it.
  CallbackId onDone(std::function<void()> fn);
  void removeOnDone(CallbackId id);

 private:
  Context() = default;
  void end(const char* reason);
  static ContextPtr derive(const ContextPtr& parent, std::optional<std::chrono::steady_clock::time_point> deadline);

  mutable std::mutex mu_;
  Signal done_;
  const char* reason_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::map<CallbackId, std::function<void()>> callbacks_;
  CallbackId nextId_ = 0;
  ContextPtr parent_;
  CallbackId parentHook_ = 0;
  std::optional<timers::TimerId> timer_;
};

}  // namespace host
