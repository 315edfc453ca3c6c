/*
 * Runs a callable on a detached, named thread; a std::system_error from creating the thread
 * becomes an Error that names the task.
 */
#include "base/task.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/system.h"

namespace host {

Error startTask(const std::string& name, std::function<void()> fn) {
  try {
    std::thread([name, fn = std::move(fn)] {
      platform::nameThisThread(name);
      fn();
    }).detach();
  } catch (const std::system_error& e) {
    return Error("start task " + name + ": " + e.what());
  }
  return {};
}

}  // namespace host
