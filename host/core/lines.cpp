/*
 * Splits a child's output into lines as it arrives. Complete lines are cut out of pending, and the
 * unfinished rest waits there for the next read. A long line being dropped is remembered across
 * reads by skipping.
 */
#include "core/lines.h"

#include "base/log.h"

namespace host {

void forEachLine(platform::PipeEnd& stream, const std::function<void(std::string_view)>& fn, LongLine longLine) {
  std::string pending;
  bool skipping = false;  // inside a long line being dropped
  char buf[4096];
  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
  };
  while (true) {
    auto n = stream.read(buf, sizeof buf);
    if (!n.ok() || n.value == 0) break;
    pending.append(buf, n.value);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      // The first line feed after skipping ends the dropped line, so the text before it is dropped
      // too.
      bool tooLong = skipping || nl - start > maxOutputLine;
      skipping = false;
      if (!tooLong) {
        emit(std::string_view(pending).substr(start, nl - start));
      } else if (longLine == LongLine::Ends) {
        return;
      }
    }
    pending.erase(0, start);
    // Checks the unfinished rest as well, so pending cannot grow without bound when no line feed
    // comes.
    if (pending.size() > maxOutputLine) {
      if (longLine == LongLine::Ends) return;
      skipping = true;
      pending.clear();
    }
  }
  if (!pending.empty() && !skipping) emit(pending);
}

void logLines(const std::string& prefix, platform::PipeEnd& stream) {
  forEachLine(stream, [&](std::string_view line) { logf("{} {}", prefix, line); });
}

}  // namespace host
