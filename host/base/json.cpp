/*
 * Wraps the JSON library so that bad input comes back as a value rather than an exception, and
 * output is compact and free of raw markup characters. Member lookup tolerates letter case.
 */
#include "base/json.h"

#include "base/strings.h"

namespace host {

namespace {

// Markup characters can only occur inside strings of the compact text, so replacing them there is exact.
std::string escapeMarkup(std::string text) {
  // Sized for text without markup; each replaced character grows from one byte to six.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string jsonWrite(const Json& v) {
  // The replace handler matters because the library's default throws on invalid UTF-8.
  return escapeMarkup(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<Json> jsonRead(std::string_view text) {
  // The final false turns exceptions off, so a syntax error yields a discarded value instead.
  Json v = Json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return fail<Json>(Error("invalid JSON"));
  return {std::move(v), {}};
}

const Json* jsonMember(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto exact = obj.find(std::string(name));
  if (exact != obj.end()) return &*exact;
  // If several names differ only in case, the first in member order wins.
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalFold(it.key(), name)) return &it.value();
  return nullptr;
}

std::string jsonEsc(std::string_view s) {
  std::string quoted = jsonWrite(Json(std::string(s)));
  // Drops the outer quotes: a"b is written as "a\"b" and returned as a\"b.
  return quoted.substr(1, quoted.size() - 2);
}

bool jsonStrictText(const Json& obj, std::string_view name, std::string& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

}  // namespace host
