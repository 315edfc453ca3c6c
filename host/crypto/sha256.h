#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace host::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 over data that arrives in pieces. The system's implementation does the work (OpenSSL on Linux,
// BCrypt on Windows).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // The digest of everything given so far; the object then starts over empty.
  Result<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of data in one call.
Result<Sha256Digest> sha256(std::string_view data);

// The digest as 64 lower-case hexadecimal digits, the form published next to downloads.
std::string toHex(const Sha256Digest& digest);

}  // namespace host::crypto
