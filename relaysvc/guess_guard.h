#pragma once

#include <string>

#include "rate_limit.h"

namespace relay {

// Limits wrong guesses of short secrets (pair codes, passwords): 5 per 10 minutes per client address and
// 200 per 10 minutes in all. While either is used up every try is refused, a right one too.
class GuessGuard {
 public:
  bool blocked(const std::string& client, std::int64_t now) {
    return perClient_.exhausted(client, now) || all_.exhausted("", now);
  }
  void wrong(const std::string& client, std::int64_t now) {
    perClient_.note(client, now);
    all_.note("", now);
  }

 private:
  static constexpr std::int64_t kWindow = 10 * 60 * 1000;
  RateLimit perClient_{5, kWindow};
  RateLimit all_{200, kWindow};
};

}  // namespace relay
