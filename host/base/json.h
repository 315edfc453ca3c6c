#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace host {

// JSON values keep their members in the order they were added: records add their fields in declaration
// order, and maps are built from std::map, so map members come out in sorted key order.
using Json = nlohmann::ordered_json;

// A list that may never have been created; written as null when absent, [] when empty.
template <class T>
using JsonList = std::optional<std::vector<T>>;

// Compact JSON text of v. "<", ">" and "&" inside strings are written as \u003c, \u003e and \u0026 so a
// reply can never be read as markup; bytes that are not UTF-8 become U+FFFD.
std::string jsonWrite(const Json& v);

// Parses text; an error for anything that is not one whole JSON value.
Result<Json> jsonRead(std::string_view text);

// The member of obj called name: the exact name first, else one whose name differs only in letter case.
// Null when obj is not an object or has no such member.
const Json* jsonMember(const Json& obj, std::string_view name);

// Reads member name of obj into out; false (out unchanged) when it is missing, null or of another type.
template <class T>
bool jsonField(const Json& obj, std::string_view name, T& out) {
  const Json* member = jsonMember(obj, name);
  if (!member || member->is_null()) return false;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // A number with a fraction or exponent converts to an integer only inside the type's range: the
    // library's plain cast would be undefined for 1e300 or NaN.
    if (member->is_number_float()) {
      const double d = member->template get<double>();
      constexpr double lo = std::is_signed_v<T> ? double(std::numeric_limits<T>::min()) : 0.0;
      constexpr double hi = std::is_signed_v<T> ? -double(std::numeric_limits<T>::min())
                                                : 2.0 * double(std::numeric_limits<T>::max() / 2 + 1);
      if (!(d >= lo && d < hi)) return false;
      out = static_cast<T>(d);
      return true;
    }
  }
  try {
    out = member->get<T>();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// Strict readers for records from outside: read member name of obj into out when it is present and not null
// (out unchanged otherwise) and give true; false when it has another type, so the caller can drop the whole
// record instead of acting on a converted value. An integer must be a whole number that fits T.
template <class T>
bool jsonStrictInt(const Json& obj, std::string_view name, T& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (m->is_number_unsigned()) {
    auto v = m->template get<std::uint64_t>();
    if (v > std::uint64_t(std::numeric_limits<T>::max())) return false;
    out = T(v);
    return true;
  }
  if (!m->is_number_integer()) return false;
  auto v = m->template get<std::int64_t>();
  if (v < std::int64_t(std::numeric_limits<T>::min()) || v > std::int64_t(std::numeric_limits<T>::max())) return false;
  out = T(v);
  return true;
}
bool jsonStrictText(const Json& obj, std::string_view name, std::string& out);

// The JSON string form of s without the enclosing quotation marks, for fixed replies with one variable part.
std::string jsonEsc(std::string_view s);

}  // namespace host

namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v)
      j = *v;
    else
      j = nullptr;
  }
  template <class J>
  static void from_json(const J& j, std::optional<T>& v) {
    if (j.is_null())
      v.reset();
    else
      v = j.template get<T>();
  }
};
}  // namespace nlohmann
