/*
 * Wraps one seeded CTR-DRBG: create seeds it from the entropy context beside it and hands it over
 * only on success, and generate draws from it through mbedTLS's callback signature.
 */
#include "webrtc/dtls/mbed_random.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include "webrtc/dtls/mbed_error.h"

namespace host::webrtc {

struct mbedRandom::state {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  state() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~state() {
    // The DRBG keeps a pointer to entropy for reseeding, so it is freed first.
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
};

mbedRandom::mbedRandom() : state_(std::make_unique<state>()) {}
mbedRandom::~mbedRandom() = default;

Result<std::unique_ptr<mbedRandom>> mbedRandom::create() {
  std::unique_ptr<mbedRandom> r(new mbedRandom());
  static const unsigned char personal[] = "corvane dtls";
  // The length passed is one less than sizeof, which leaves out the literal's ending zero.
  int rc = mbedtls_ctr_drbg_seed(&r->state_->drbg, mbedtls_entropy_func, &r->state_->entropy, personal,
                                 sizeof personal - 1);
  if (rc != 0) return fail<std::unique_ptr<mbedRandom>>(mbedError("seeding the random generator", rc));
  return {std::move(r), {}};
}

int mbedRandom::generate(void* self, unsigned char* out, std::size_t n) {
  return mbedtls_ctr_drbg_random(&static_cast<mbedRandom*>(self)->state_->drbg, out, n);
}

}  // namespace host::webrtc
