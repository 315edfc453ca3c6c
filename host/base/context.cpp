/*
 * Builds a tree of cancellation scopes in which an ending runs downwards from parent to child. A
 * child owns its parent, while the parent's callback and the timer hold the child only weakly.
 * Cancel, deadline and parent all meet in end(), where the first reason wins.
 */
#include "base/context.h"

#include <utility>
#include <vector>

namespace host {

ContextPtr Context::background() {
  static ContextPtr root(new Context());
  return root;
}

ContextPtr Context::withCancel(const ContextPtr& parent) { return derive(parent, std::nullopt); }

ContextPtr Context::withDeadline(const ContextPtr& parent, std::chrono::steady_clock::time_point deadline) {
  return derive(parent, deadline);
}

ContextPtr Context::withTimeout(const ContextPtr& parent, std::chrono::milliseconds timeout) {
  return derive(parent, std::chrono::steady_clock::now() + timeout);
}

ContextPtr Context::derive(const ContextPtr& parent, std::optional<std::chrono::steady_clock::time_point> deadline) {
  ContextPtr ctx(new Context());
  // A child can't outlast its parent: with 5 s left on the parent, a 10 s timeout is cut to 5 s.
  if (parent && parent->deadline_ && (!deadline || *parent->deadline_ < *deadline)) deadline = parent->deadline_;
  ctx->deadline_ = deadline;
  std::weak_ptr<Context> weak = ctx;
  if (parent) {
    ctx->parent_ = parent;
    // The parent's callback holds the child weakly so a forgotten child is freed.
    ctx->parentHook_ = parent->onDone([weak, parent = parent.get()] {
      if (auto child = weak.lock()) child->end(parent->reason_ ? parent->reason_ : "context canceled");
    });
  }
  // A parent that had already ended has ended the child through onDone() above, so no timer is
  // needed.
  if (deadline && !ctx->done()) {
    ctx->timer_ = timers::at(*deadline, [weak] {
      if (auto c = weak.lock()) c->end("context deadline exceeded");
    });
  }
  return ctx;
}

Context::~Context() {
  if (timer_) timers::cancel(*timer_);
  if (parent_ && parentHook_) parent_->removeOnDone(parentHook_);
}

void Context::cancel() { end("context canceled"); }

void Context::end(const char* reason) {
  std::map<CallbackId, std::function<void()>> callbacks;
  {
    std::lock_guard lock(mu_);
    if (reason_) return;
    reason_ = reason;
    // Taken out under the lock but run after it is released, so a callback may call err() or
    // removeOnDone() without deadlock.
    callbacks.swap(callbacks_);
  }
  done_.set();
  notifyWaiters();
  for (auto& [id, fn] : callbacks) fn();
}

Error Context::err() const {
  std::lock_guard lock(mu_);
  return reason_ ? Error(reason_) : Error();
}

Context::CallbackId Context::onDone(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!reason_) {
      CallbackId id = ++nextId_;
      callbacks_.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  // Real ids start at 1, so 0 means nothing is registered, and the destructor skips the removal.
  return 0;
}

void Context::removeOnDone(CallbackId id) {
  std::lock_guard lock(mu_);
  callbacks_.erase(id);
}

}  // namespace host
