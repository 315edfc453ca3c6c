#include "body.h"
#include "texts.h"

namespace relay {

Body readJsonBody(host::net::Request& r, size_t limit, const BodyTimes& times) {
  Body out;
  if (auto len = r.contentLength(); len && *len > limit) {
    out.fault = Body::Fault::tooLarge;
    return out;
  }
  std::string text;
  char buf[16384];
  BodyWatch watch(r, times.idle, times.whole);
  while (true) {
    auto got = r.readBody(buf, sizeof buf);
    if (!got.ok()) {
      out.fault = watch.fired() ? Body::Fault::stalled : Body::Fault::unreadable;
      return out;
    }
    if (got.value == 0) break;
    watch.progressed();
    text.append(buf, got.value);
    if (text.size() > limit) {
      out.fault = Body::Fault::tooLarge;
      return out;
    }
  }
  auto doc = host::jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) {
    out.fault = Body::Fault::notJsonObject;
    return out;
  }
  out.json = std::move(doc.value);
  return out;
}

void replyBodyFault(host::net::Response& w, Body::Fault fault) {
  if (fault == Body::Fault::tooLarge)
    replyFailure(w, 413, text::tooLarge);
  else if (fault == Body::Fault::stalled)
    replyFailure(w, 408, text::tooSlow);
  else
    replyFailure(w, 400, text::badData);
}

std::optional<host::Json> readJsonPost(host::net::Response& w, host::net::Request& r, size_t limit,
                                       const BodyTimes& times) {
  Body body = readJsonBody(r, limit, times);
  if (body.fault == Body::Fault::none) return std::move(body.json);
  replyBodyFault(w, body.fault);
  return std::nullopt;
}

bool isPost(host::net::Response& w, const host::net::Request& r) {
  if (r.method() == "POST") return true;
  host::net::replyText(w, 405, "405 method not allowed");
  return false;
}

void replyFailure(host::net::Response& w, int status, std::string_view msg) {
  host::net::reply(w, status, "application/json", "{\"ok\":false,\"msg\":\"" + host::jsonEsc(msg) + "\"}");
}

}  // namespace relay
