#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "util/socket.h"

namespace devicesim {

struct Device;

// A listening abstract socket on a device: connections arriving through a forward queue up here.
class AbstractListener {
 public:
  // Blocks until a connection arrives; invalid after close().
  Fd accept();
  bool deliver(Fd& connection);
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Fd> pending_;
  bool closed_ = false;
};

// The abstract socket names each device listens on.
class AbstractSockets {
 public:
  // Null when the name is taken already.
  std::shared_ptr<AbstractListener> listen(const Device* device, const std::string& name);
  void unlisten(const Device* device, const std::string& name, const AbstractListener* listener);
  // Hands a connection to the listener; false (connection untouched) when nobody listens.
  bool connect(const Device* device, const std::string& name, Fd& connection);

 private:
  std::mutex mu_;
  std::map<std::pair<const Device*, std::string>, std::shared_ptr<AbstractListener>> listeners_;
};

}  // namespace devicesim
