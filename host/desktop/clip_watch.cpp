/*
 * Turns successive clipboard readings into texts to push, by comparing each with the last.
 */
#include "desktop/clip_watch.h"

namespace host::desktop {

std::optional<std::string> ClipWatch::change(const std::string& now) {
  if (now == seen_) return std::nullopt;
  seen_ = now;
  if (now.empty() || now.size() >= limit) return std::nullopt;
  return now;
}

}  // namespace host::desktop
