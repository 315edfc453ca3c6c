#pragma once

#include <map>
#include <mutex>
#include <string>

namespace relay {

// Counts the requests each client has open at once (a WebSocket is open for its whole life) against a cap.
class ClientSlots {
 public:
  explicit ClientSlots(int perClient) : perClient_(perClient) {}

  // Takes a slot for the client; false when it has all of its slots already.
  bool take(const std::string& client);
  void give(const std::string& client);

 private:
  const int perClient_;
  std::mutex mu_;
  std::map<std::string, int> open_;
};

}  // namespace relay
