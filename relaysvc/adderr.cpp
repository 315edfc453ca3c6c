// The add-on's error reports, posted by hosts: the host id in the body, the host's secret as the bearer
// token (every paired phone knows the host id, so the id alone proves nothing).
#include "base/log.h"
#include "bearer.h"
#include "body.h"
#include "texts.h"
#include "service.h"

namespace relay {

namespace {

constexpr size_t kBodyLimit = 256 * 1024;
constexpr size_t kMaxItems = 500;
constexpr size_t kTextLimit = 8 * 1024;

enum class ItemsFault { none, malformed, tooLarge };

// Stops at the first bad item, so out may then hold the items before it; the caller uses out only
// on ItemsFault::none. An empty array is valid and yields no items.
ItemsFault readItems(const host::Json& items, std::vector<AddErrItem>& out) {
  if (!items.is_array()) return ItemsFault::malformed;
  if (items.size() > kMaxItems) return ItemsFault::tooLarge;
  for (const auto& it : items) {
    if (!it.is_object()) return ItemsFault::malformed;
    AddErrItem item;
    // Pairs each JSON key with the member it fills, so one loop body checks all three numbers. A
    // missing or null key keeps the member's initial value, while 1.5 or "3" makes the whole list
    // malformed.
    for (auto [key, field] : {std::pair{"t", &item.t}, {"t0", &item.t0}, {"n", &item.n}}) {
      const host::Json* m = host::jsonMember(it, key);
      if (!m || m->is_null()) continue;
      if (!m->is_number_integer()) return ItemsFault::malformed;
      *field = m->get<std::int64_t>();
    }
    for (auto [key, field] : {std::pair{"v", &item.v}, {"m", &item.m}, {"c", &item.c}, {"e", &item.e}}) {
      const host::Json* m = host::jsonMember(it, key);
      if (!m || m->is_null()) continue;
      if (!m->is_string()) return ItemsFault::malformed;
      *field = m->get<std::string>();
      // Measured in bytes for each text on its own; a text of exactly 8192 bytes still passes.
      if (field->size() > kTextLimit) return ItemsFault::tooLarge;
    }
    out.push_back(std::move(item));
  }
  return ItemsFault::none;
}

}  // namespace

void Service::addErr(Call& c) {
  if (!isPost(c.w, c.r)) return;
  auto body = readJsonPost(c.w, c.r, kBodyLimit, settings_.bodyTimes);
  if (!body) return;
  std::string hostId;
  if (!host::jsonField(*body, "hostId", hostId)) return replyFailure(c.w, 400, text::badData);
  auto checked = store_.checkHost(hostId, bearer(c.r, false));
  if (!checked.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!checked) return replyFailure(c.w, 401, "這台電腦的憑證不對");
  c.hostId = hostId;
  if (!errorPosts_.take(hostId, clock_.now())) return replyFailure(c.w, 429, text::tooManyTries);
  std::vector<AddErrItem> items;
  const host::Json* list = host::jsonMember(*body, "items");
  switch (readItems(list ? *list : host::Json(), items)) {
    case ItemsFault::malformed: return replyFailure(c.w, 400, text::badData);
    case ItemsFault::tooLarge: return replyFailure(c.w, 413, text::tooLarge);
    case ItemsFault::none: break;
  }
  if (Error err = store_.addErrors(hostId, clock_.now(), items)) {
    return storeFailed(c, "錯誤回報存不下", err);
  }
  host::net::replyJson(c.w, "{\"ok\":true}");
}

}  // namespace relay
