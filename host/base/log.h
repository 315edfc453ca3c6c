#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace host {

// The process-wide log. Every line starts with the local time of day ("15:04:05") and a blank; a line is
// written whole even when many threads log at once. Standard error until redirected.
void logLine(std::string_view text);

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// Logs the line and ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view text);

// Appends all further lines to the file at path instead of standard error.
Error setLogFile(const std::string& path);

// Sends further lines back to standard error (closing a log file).
void setLogToStderr();

}  // namespace host
