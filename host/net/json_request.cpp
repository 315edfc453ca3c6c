/*
 * Collects a request body in pieces, parses it once and checks the listed members in place before
 * moving the document out. A read error, an oversized body, bad JSON and a mismatched type all
 * give the same empty result.
 */
#include "net/json_request.h"

#include <algorithm>
#include <string>

namespace host::net {

namespace {

bool hasType(const Json& value, jsonType type) {
  switch (type) {
    case jsonType::integer: return value.is_number_integer();
    case jsonType::number: return value.is_number();
    case jsonType::text: return value.is_string();
    case jsonType::boolean: return value.is_boolean();
  }
  return false;
}

}  // namespace

std::optional<Json> readJsonObject(Request& r, size_t limit, std::initializer_list<jsonMemberType> types) {
  std::string body;
  char buf[4096];
  while (body.size() <= limit) {
    // Asking for one byte past the limit tells an exact fit from an excess: with limit 10, an 11th
    // byte ends the loop and is refused below.
    auto got = r.readBody(buf, std::min(sizeof buf, limit + 1 - body.size()));
    if (!got.ok()) return std::nullopt;
    if (got.value == 0) break;
    body.append(buf, got.value);
  }
  if (body.size() > limit) return std::nullopt;
  auto doc = jsonRead(body);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  for (const auto& [name, type] : types) {
    const Json* member = jsonMember(doc.value, name);
    if (member && !member->is_null() && !hasType(*member, type)) return std::nullopt;
  }
  return std::move(doc.value);
}

}  // namespace host::net
