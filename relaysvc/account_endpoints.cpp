// Accounts: sign-in (a stand-in for the vendor's Google sign-in), binding a host, and the owner's phones.
#include "base/log.h"
#include "bearer.h"
#include "body.h"
#include "secrets.h"
#include "service.h"
#include "texts.h"

namespace relay {

namespace {
constexpr size_t kBodyLimit = 64 * 1024;
constexpr size_t kNameBytes = 200;
// The leading LL makes the whole product 64-bit: 30 days come to 2,592,000,000 ms, which is past
// the range of a 32-bit int.
constexpr std::int64_t kSessionLife = 30LL * 24 * 3600 * 1000;
}  // namespace

std::optional<std::string> Service::signedIn(Call& c) {
  auto account = store_.sessionAccount(bearer(c.r, false), clock_.now());
  if (!account.ok()) {
    replyFailure(c.w, 503, text::unavailable);
    return std::nullopt;
  }
  if (!account) replyFailure(c.w, 401, text::signInFirst);
  return account.value;
}

void Service::accountLogin(Call& c) {
  if (!isPost(c.w, c.r)) return;
  if (guessBlocked(c, signInByClient_, c.client)) return;
  auto body = readJsonPost(c.w, c.r, kBodyLimit, settings_.bodyTimes);
  if (!body) return;
  std::string account, password;
  host::jsonField(*body, "account", account);
  host::jsonField(*body, "password", password);
  if (guessBlocked(c, signInByAccount_, account)) return;
  const std::int64_t now = clock_.now();
  // Checked even for an empty name, so that no answer comes back sooner than another.
  auto matches = store_.checkPassword(account, password);
  if (!matches.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!matches.value || account.empty()) {
    signInByClient_.wrong(c.client, now);
    signInByAccount_.wrong(account, now);
    return replyFailure(c.w, 401, text::wrongPassword);
  }
  auto session = store_.newSession(account, now + kSessionLife);
  if (!session.ok()) return replyFailure(c.w, 503, text::unavailable);
  host::net::replyJson(c.w, host::jsonWrite({{"ok", true}, {"session", session.value}}));
}

void Service::accountBind(Call& c) {
  if (!isPost(c.w, c.r)) return;
  auto account = signedIn(c);
  if (!account) return;
  if (guessBlocked(c, codeGuesses_, c.client)) return;
  auto body = readJsonPost(c.w, c.r, kBodyLimit, settings_.bodyTimes);
  if (!body) return;
  std::string code;
  host::jsonField(*body, "code", code);
  const std::int64_t now = clock_.now();
  auto taken = store_.takePairCode(code, now, true);
  if (!taken.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!taken) {
    codeGuesses_.wrong(c.client, now);
    return replyFailure(c.w, 400, text::wrongCode);
  }
  c.hostId = taken->hostId;
  auto removed = store_.setOwner(taken->hostId, *account);
  if (!removed.ok()) {
    return storeFailed(c, "綁定存不下", removed.err);
  }
  phonesChanged(taken->hostId, removed.value);
  auto rec = store_.findHost(taken->hostId);
  host::net::replyJson(c.w, host::jsonWrite({{"ok", true}, {"hostId", taken->hostId},
                                             {"hostName", rec ? rec->name : ""}}));
}

void Service::accountHosts(Call& c) {
  auto account = signedIn(c);
  if (!account) return;
  auto owned = store_.hostsOf(*account);
  if (!owned.ok()) return replyFailure(c.w, 503, text::unavailable);
  host::Json hosts = host::Json::array();
  for (const auto& h : owned.value)
    hosts.push_back({{"hostId", h.hostId}, {"name", h.name}, {"online", hostOnline(h.hostId)},
                     {"quickUrl", hostQuickUrl(h.hostId)}});
  host::net::replyJson(c.w, host::jsonWrite({{"ok", true}, {"hosts", hosts}}));
}

void Service::accountPhone(Call& c) {
  if (!isPost(c.w, c.r)) return;
  auto account = signedIn(c);
  if (!account) return;
  auto body = readJsonPost(c.w, c.r, kBodyLimit, settings_.bodyTimes);
  if (!body) return;
  std::string hostId, name, device;
  host::jsonField(*body, "hostId", hostId);
  host::jsonField(*body, "name", name);
  host::jsonField(*body, "device", device);
  if (name.size() > kNameBytes || device.size() > kNameBytes) return replyFailure(c.w, 400, text::badData);
  auto rec = store_.findHost(hostId);
  if (!rec.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!rec || rec->owner != *account) return replyFailure(c.w, 403, text::notYourHost);
  c.hostId = hostId;
  auto token = randomHex(32);
  if (!token.ok()) return replyFailure(c.w, 500, text::internal);
  auto phone = store_.ownerPhoneOrAdd(hostId, {token.value, name, "owner", *account, device, clock_.now(), 0});
  if (!phone.ok()) {
    return storeFailed(c, "手機存不下", phone.err);
  }
  const bool made = phone.value.second;
  host::Json reply = {{"ok", true},       {"token", phone.value.first.token}, {"hostId", hostId},
                      {"hostName", rec->name}, {"role", "owner"},     {"exp", 0}};
  if (made) phonesChanged(hostId);  // the host knows the token before the phone has it
  host::net::replyJson(c.w, host::jsonWrite(reply));
}

}  // namespace relay
