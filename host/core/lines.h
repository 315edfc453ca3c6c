#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace host {

// Longest line a child's output may have.
constexpr size_t maxOutputLine = 64 * 1024;

// What a line longer than maxOutputLine does to the reading.
enum class LongLine {
  Ends,     // the reading stops there
  Skipped,  // it is dropped up to its line feed and the reading goes on, so the child never blocks on a full pipe
};

// Calls fn with every line of stream (without its line feed and a carriage return before it) until the
// stream ends or fails. A last line without line feed counts.
void forEachLine(platform::PipeEnd& stream, const std::function<void(std::string_view)>& fn,
                 LongLine longLine = LongLine::Ends);

// Logs every line of stream as prefix, a blank and the line.
void logLines(const std::string& prefix, platform::PipeEnd& stream);

}  // namespace host
