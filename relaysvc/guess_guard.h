#pragma once

#include <string>

#include "rate_limit.h"

namespace relay {

// Limits wrong guesses of short secrets (pair codes, passwords) per key: a client (client_key.h) or an
// account. While a key's budget is used up every try under it is refused, a right one too; other keys go on,
// so no one's guessing ever blocks anyone else.
class GuessGuard {
 public:
  explicit GuessGuard(int perWindow) : wrong_(perWindow, kWindow) {}

  bool blocked(const std::string& key, std::int64_t now) { return wrong_.exhausted(key, now); }
  void wrong(const std::string& key, std::int64_t now) { wrong_.note(key, now); }

  static constexpr std::int64_t kWindow = 10 * 60 * 1000;

 private:
  RateLimit wrong_;
};

}  // namespace relay
