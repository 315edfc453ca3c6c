/*
 * Matches incoming connections to whatever listens under a device and name. connect() looks up the
 * listener and deliver() queues the connection until a thread blocked in accept() takes it, oldest
 * first. One mutex guards the name map, and each listener has its own for its queue.
 */
#include "device/abstract_sockets.h"

namespace devicesim {

Fd AbstractListener::accept() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !pending_.empty(); });
  if (closed_) return {};
  Fd fd = std::move(pending_.front());
  pending_.pop_front();
  return fd;
}

bool AbstractListener::deliver(Fd& connection) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  pending_.push_back(std::move(connection));
  cv_.notify_all();
  return true;
}

void AbstractListener::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  pending_.clear();
  cv_.notify_all();
}

std::shared_ptr<AbstractListener> AbstractSockets::listen(const Device* device, const std::string& name) {
  std::lock_guard lock(mu_);
  auto& slot = listeners_[{device, name}];
  if (slot) return nullptr;
  slot = std::make_shared<AbstractListener>();
  return slot;
}

void AbstractSockets::unlisten(const Device* device, const std::string& name, const AbstractListener* listener) {
  std::lock_guard lock(mu_);
  auto it = listeners_.find({device, name});
  // The pointer check keeps a late unlisten from closing a newer listener that has since taken the
  // same name.
  if (it != listeners_.end() && it->second.get() == listener) {
    it->second->close();
    listeners_.erase(it);
  }
}

bool AbstractSockets::connect(const Device* device, const std::string& name, Fd& connection) {
  std::shared_ptr<AbstractListener> listener;
  {
    std::lock_guard lock(mu_);
    auto it = listeners_.find({device, name});
    if (it == listeners_.end()) return false;
    // This shared pointer keeps the listener alive once the map lock is released; if it is closed
    // in between, deliver returns false.
    listener = it->second;
  }
  return listener->deliver(connection);
}

}  // namespace devicesim
