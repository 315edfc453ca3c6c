#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace relay {

// The phones' open requests through the relay: how many each host and phone has, and how to end them at once
// when a phone loses its access.
class PhoneLinks {
 public:
  static constexpr int kPerHost = 64;
  static constexpr int kPerPhone = 16;

  // Counts a new request of the phone; 0 when a limit is reached, else its id.
  int open(const std::string& hostId, const std::string& token);
  // Sets what ends the request; runs it at once when the phone was cut off meanwhile.
  void onCut(int id, std::function<void()> cut);
  void close(int id);
  // Ends every open request of these phones.
  void cut(const std::vector<std::string>& tokens);

 private:
  struct Link {
    std::string hostId, token;
    std::function<void()> cut;
    bool cutOff = false;
  };
  std::mutex mu_;
  int nextId_ = 1;
  std::map<int, Link> links_;
  std::map<std::string, int> perHost_, perPhone_;
};

}  // namespace relay
