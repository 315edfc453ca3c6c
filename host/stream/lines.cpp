/*
 * Splits a child process's output into lines as it arrives, for callers such as the logger.
 */
#include "stream/lines.h"

#include "base/log.h"

namespace host {

void forEachLine(platform::PipeEnd& stream, const std::function<void(std::string_view)>& fn) {
  std::string pending;
  char buf[4096];
  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
  };
  while (true) {
    auto n = stream.read(buf, sizeof buf);
    if (!n.ok() || n.value == 0) break;
    // If a read ends inside a line, the rest stays in pending and is joined with the next read.
    // The view passed to fn points into pending, so it is valid only during the call.
    pending.append(buf, n.value);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (nl - start > maxOutputLine) return;
      emit(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
    if (pending.size() > maxOutputLine) return;
  }
  if (!pending.empty()) emit(pending);
}

void logLines(const std::string& prefix, platform::PipeEnd& stream) {
  forEachLine(stream, [&](std::string_view line) { logf("{} {}", prefix, line); });
}

}  // namespace host
