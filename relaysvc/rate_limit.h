#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace relay {

// At most `limit` events per key within a sliding window of `window` ms. Keys that fell quiet are dropped in a
// sweep at most every quarter window, so the cost of a call does not grow with the number of keys.
class RateLimit {
 public:
  RateLimit(int limit, std::int64_t window) : limit_(limit), window_(window) {}

  // Counts one event; false (and not counted) when the key has used up its window.
  bool take(const std::string& key, std::int64_t now);
  // Whether the key has used up its window, counting nothing.
  bool exhausted(const std::string& key, std::int64_t now);
  // Counts one event whatever the count.
  void note(const std::string& key, std::int64_t now);

 private:
  std::deque<std::int64_t>& events(const std::string& key, std::int64_t now);

  const int limit_;
  const std::int64_t window_;
  std::mutex mu_;
  std::map<std::string, std::deque<std::int64_t>> events_;
  std::int64_t nextSweep_ = 0;
};

}  // namespace relay
