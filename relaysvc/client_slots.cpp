#include "client_slots.h"

namespace relay {

bool ClientSlots::take(const std::string& client) {
  std::lock_guard lock(mu_);
  int& n = open_[client];
  if (n >= perClient_) return false;
  ++n;
  return true;
}

void ClientSlots::give(const std::string& client) {
  std::lock_guard lock(mu_);
  auto it = open_.find(client);
  if (it == open_.end()) return;
  if (--it->second <= 0) open_.erase(it);
}

}  // namespace relay
