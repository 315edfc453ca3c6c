#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace host {

// Starts a long-lived or per-object task on a thread of its own, named so that thread listings and debuggers
// show what runs ("adb-watch", "dev3-video"; systems keep the first 15 characters). The task ends by itself;
// nothing joins it. An error, instead of an exception, when the system has no thread to give.
Error startTask(const std::string& name, std::function<void()> fn);

}  // namespace host
