/*
 * Fetches the add-on manifest and the package it names. fnpFetchManifest picks the release or beta
 * address and hands the body to fnpParseManifest; fnpDownload then reads the package into memory
 * and compares its SHA-256 with the manifest's digest when there is one. A status other than 200
 * becomes an error such as "HTTP 404".
 */
#include "game/addon_fetch.h"

#include <fmt/format.h>

#include "base/strings.h"
#include "crypto/sha256.h"
#include "game/game_files.h"
#include "game/game_times.h"
#include "net/http_client.h"
#include "platform/system.h"

namespace host {

namespace {

constexpr std::uint64_t kManifestMax = 1 << 20;

Error statusError(int status) { return Error(fmt::format("HTTP {}", status)); }

}  // namespace

// Looked up on every call, so adding or removing the file takes effect at the next check without a
// restart.
bool fnpBeta() { return platform::fileExists(gameFile("fnp_beta")); }

std::string fnpManifestURL() {
  return gameTimes().manifestBase + (fnpBeta() ? "/web/fnp/fnp-beta.json" : "/web/fnp/fnp.json");
}

Result<fnpManifest> fnpFetchManifest() {
  net::HttpCall call;
  call.url = fnpManifestURL();
  call.timeout = gameTimes().manifestLimit;
  call.maxBody = kManifestMax;
  auto got = net::httpDo(call);  // https: the certificate and host name are checked, the digest rides on it
  if (!got.ok()) return fail<fnpManifest>(got.err);
  if (got.value.status != 200) return fail<fnpManifest>(statusError(got.value.status));
  return fnpParseManifest(got.value.body);
}

Result<std::string> fnpDownload(const fnpManifest& manifest) {
  const Error badDigest("檔案驗證失敗");
  // Without a digest only TLS vouches for the bytes, so a plain http package cannot be taken on trust.
  if (manifest.SHA256.empty() && !startsWith(toLower(manifest.URL), "https://")) return fail<std::string>(badDigest);
  net::HttpCall call;
  call.url = manifest.URL;
  call.timeout = gameTimes().packageLimit;
  auto opened = net::httpOpen(call);
  if (!opened.ok()) return fail<std::string>(opened.err);
  net::HttpResponse& response = *opened.value;
  if (response.head().status != 200) return fail<std::string>(statusError(response.head().status));
  const std::uint64_t cap = gameTimes().packageMax;
  std::string bytes;
  char buf[65536];
  while (bytes.size() < cap) {
    // The last read asks only for what is left below cap, so bytes never grows past it: with 100
    // bytes left, want is 100, not 65536.
    size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, cap - bytes.size()));
    auto got = response.read(buf, want);
    if (!got.ok()) return fail<std::string>(got.err);
    // A read of zero bytes is the end of the body.
    if (got.value == 0) break;
    bytes.append(buf, got.value);
  }
  if (!manifest.SHA256.empty()) {
    auto digest = crypto::sha256(bytes);
    // Lowering the manifest's digest lets upper-case hex match as well.
    if (!digest.ok() || crypto::toHex(digest.value) != toLower(manifest.SHA256)) return fail<std::string>(badDigest);
  }
  return {std::move(bytes), Error()};
}

}  // namespace host
