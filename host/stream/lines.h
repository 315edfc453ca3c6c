#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace host {

// Longest line a child's output may have; a longer one ends the reading.
constexpr size_t maxOutputLine = 64 * 1024;

// Calls fn with every line of stream (without its line feed and a carriage return before it) until the
// stream ends, fails or has a line longer than maxOutputLine. A last line without line feed counts.
void forEachLine(platform::PipeEnd& stream, const std::function<void(std::string_view)>& fn);

// Logs every line of stream as prefix, a blank and the line.
void logLines(const std::string& prefix, platform::PipeEnd& stream);

}  // namespace host
