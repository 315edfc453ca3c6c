/*
 * Counts open requests per host and per phone token, and holds for each a callback that ends it. A
 * request calls open, then onCut, again if the callback must change, and finally close, which
 * gives its places back. cut may come from another thread in between, so one mutex guards the
 * maps.
 */
#include "phone_links.h"

#include <algorithm>

namespace relay {

int PhoneLinks::open(const std::string& hostId, const std::string& token) {
  std::lock_guard lock(mu_);
  // Ids start at 1, so 0 can stand for a refusal.
  if (perHost_[hostId] >= kPerHost || perPhone_[token] >= kPerPhone) return 0;
  ++perHost_[hostId];
  ++perPhone_[token];
  int id = nextId_++;
  links_[id] = {hostId, token, nullptr, false};
  return id;
}

void PhoneLinks::onCut(int id, std::function<void()> cut) {
  {
    std::lock_guard lock(mu_);
    auto it = links_.find(id);
    if (it == links_.end()) return;
    if (!it->second.cutOff) {
      it->second.cut = std::move(cut);
      return;
    }
  }
  cut();
}

void PhoneLinks::close(int id) {
  std::lock_guard lock(mu_);
  auto it = links_.find(id);
  if (it == links_.end()) return;
  // A count that falls to zero is erased, so the maps do not keep hosts and tokens with nothing
  // open.
  if (--perHost_[it->second.hostId] == 0) perHost_.erase(it->second.hostId);
  if (--perPhone_[it->second.token] == 0) perPhone_.erase(it->second.token);
  links_.erase(it);
}

void PhoneLinks::cut(const std::vector<std::string>& tokens) {
  std::vector<std::function<void()>> cuts;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, link] : links_) {
      if (std::find(tokens.begin(), tokens.end(), link.token) == tokens.end()) continue;
      // The mark stays until close, so a callback that onCut brings later still runs, though this
      // pass found none to call.
      link.cutOff = true;
      if (link.cut) cuts.push_back(link.cut);
    }
  }
  for (auto& c : cuts) c();  // outside the lock: closing may wake threads that close their links
}

}  // namespace relay
