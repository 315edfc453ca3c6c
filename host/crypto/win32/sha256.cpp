/*
 * Implements the Sha256 class on BCrypt. The hashes share one algorithm provider, while each State
 * owns its hash handle and the latest status. A failed status stops update and is reported by
 * finish.
 */
#include <windows.h>
#include <bcrypt.h>

#include "crypto/sha256.h"

#include <algorithm>
#include <string>

namespace host::crypto {

namespace {
// One provider for the process; BCrypt allows hashes from several threads to share it.
BCRYPT_ALG_HANDLE provider() {
  // The initialiser runs once even when several threads arrive together. A failed open leaves null
  // for the rest of the process, and digests then fail with the status set in State.
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return handle;
}
}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Must stay declared after hash: the create call writes the handle there, and a later nullptr
  // initialiser would overwrite it.
  NTSTATUS status = provider() ? BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0)
                               : static_cast<NTSTATUS>(0xC0000225L);  // STATUS_NOT_FOUND
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  // BCryptHashData takes a ULONG length, so very large pieces go in slices.
  while (BCRYPT_SUCCESS(state_->status) && !data.empty()) {
    // A slice is at most 1 GiB, which fits a 32-bit ULONG: 2.5 GiB goes in as 1, 1 and 0.5.
    ULONG n = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    state_->status = BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
    data.remove_prefix(n);
  }
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  NTSTATUS status = state_->status;
  if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0);
  // A finished BCrypt hash takes no more data, so a new one replaces it.
  state_ = std::make_unique<State>();
  if (!BCRYPT_SUCCESS(status))
    return fail<Sha256Digest>(Error("sha256: BCrypt status " + std::to_string(static_cast<long>(status))));
  return {digest, {}};
}

}  // namespace host::crypto
