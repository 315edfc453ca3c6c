/*
 * Dispatches a request by exact path in the order handlers were added, so "/a/" does not match
 * "/a" and a later duplicate of a path is never reached.
 */
#include "net/http.h"

namespace host::net {

void Router::add(std::string path, Handler handler) { entries_.push_back({std::move(path), std::move(handler)}); }

void Router::serve(Response& w, Request& r) const {
  for (const auto& e : entries_) {
    if (e.path == r.path()) {
      e.handler(w, r);
      return;
    }
  }
  replyText(w, 404, "404 page not found");
}

std::vector<std::string> Router::paths() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.path);
  return out;
}

}  // namespace host::net
