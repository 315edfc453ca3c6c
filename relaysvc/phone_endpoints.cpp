// Phones: pairing with a share code, and what a phone may know about its host.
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
constexpr std::int64_t kHour = 3600 * 1000;
}  // namespace

bool Service::guessBlocked(Call& c, GuessGuard& guard, const std::string& key) {
  if (!guard.blocked(key, clock_.now())) return false;
  replyFailure(c.w, 429, text::tooManyTries);
  return true;
}

std::optional<std::pair<std::string, Phone>> Service::admittedPhone(Call& c, const std::string& token) {
  auto found = store_.findPhone(token);
  if (!found.ok()) {
    replyFailure(c.w, 503, text::unavailable);
    return std::nullopt;
  }
  if (!found || (found->second.exp > 0 && found->second.exp < clock_.now())) {
    replyFailure(c.w, 401, text::removed);
    return std::nullopt;
  }
  c.hostId = found->first;
  return found.value;
}

void Service::phonePair(Call& c) {
  if (!isPost(c.w, c.r)) return;
  if (guessBlocked(c, codeGuesses_, c.client)) return;
  auto body = readJsonPost(c.w, c.r, kBodyLimit, settings_.bodyTimes);
  if (!body) return;
  std::string code, name, device;
  host::jsonField(*body, "code", code);
  host::jsonField(*body, "name", name);
  host::jsonField(*body, "device", device);
  if (name.size() > kNameBytes || device.size() > kNameBytes) return replyFailure(c.w, 400, text::badData);
  const std::int64_t now = clock_.now();
  auto taken = store_.takePairCode(code, now, false);
  if (!taken.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!taken) {
    codeGuesses_.wrong(c.client, now);
    return replyFailure(c.w, 400, text::wrongCode);
  }
  c.hostId = taken->hostId;
  auto token = randomHex(32);
  if (!token.ok()) return replyFailure(c.w, 500, text::internal);
  Phone phone{token.value, name, taken->role, "", device, now, taken->hours > 0 ? now + taken->hours * kHour : 0};
  if (Error err = store_.addPhone(taken->hostId, phone)) {
    return storeFailed(c, "手機配對存不下", err);
  }
  auto rec = store_.findHost(taken->hostId);
  host::Json reply = {{"ok", true},        {"token", phone.token}, {"hostId", taken->hostId},
                      {"hostName", rec ? rec->name : ""}, {"role", phone.role}, {"exp", phone.exp}};
  // The host knows the token before the phone has it, wherever the host's control socket is: a phone going
  // straight to the PC's quick tunnel is admitted there by that list.
  phonesChanged(taken->hostId);
  host::net::replyJson(c.w, host::jsonWrite(reply));
}

void Service::phoneHost(Call& c) {
  auto phone = admittedPhone(c, bearer(c.r, true));
  if (!phone) return;
  auto rec = store_.findHost(phone->first);
  if (!rec.ok()) return replyFailure(c.w, 503, text::unavailable);
  host::Json reply = {{"ok", true},
                      {"hostId", phone->first},
                      {"name", rec ? rec->name : ""},
                      {"online", hostOnline(phone->first)},
                      {"quickUrl", hostQuickUrl(phone->first)},
                      {"role", phone->second.role},
                      {"exp", phone->second.exp}};
  host::net::replyJson(c.w, host::jsonWrite(reply));
}

}  // namespace relay
