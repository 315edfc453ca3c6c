#pragma once

#include <memory>

#include "base/error.h"

namespace host::webrtc {

// mbedTLS's CTR-DRBG seeded from its entropy collector (the system's random source: getrandom or
// /dev/urandom on Linux, CryptGenRandom on Windows). One per user: the DRBG is not shared between threads.
class mbedRandom {
 public:
  static Result<std::unique_ptr<mbedRandom>> create();
  ~mbedRandom();
  mbedRandom(const mbedRandom&) = delete;
  mbedRandom& operator=(const mbedRandom&) = delete;

  // mbedTLS's f_rng with p_rng = this object.
  static int generate(void* self, unsigned char* out, std::size_t n);

 private:
  mbedRandom();
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace host::webrtc
