/*
 * Implements the Sha256 class on OpenSSL's EVP digest calls. A failure in setup or in update is
 * kept in State::ok and surfaces in finish.
 */
#include <openssl/evp.h>

#include "crypto/sha256.h"

namespace host::crypto {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Must stay declared after ctx: members are initialised in declaration order, and this
  // initialiser uses it.
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  if (state_->ok) state_->ok = EVP_DigestUpdate(state_->ctx, data.data(), data.size()) == 1;
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  bool ok = state_->ok && EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) == 1 && length == digest.size();
  // Replaced after a failure too, so the next digest starts with a new context.
  state_ = std::make_unique<State>();
  if (!ok) return fail<Sha256Digest>(Error("sha256: OpenSSL digest failed"));
  return {digest, {}};
}

}  // namespace host::crypto
