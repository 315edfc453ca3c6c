#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "net/http.h"

namespace host::net {

// The JSON type a request member must have.
enum class jsonType { integer, number, text, boolean };

struct jsonMemberType {
  std::string_view name;
  jsonType type;
};

// Reads a request body of at most limit bytes as a JSON object whose listed members, where present and not
// null, have their types (matched by name as jsonMember does). Anything else (a longer body, another JSON
// value, a member of the wrong type: 7.9 or true where an integer belongs) gives nothing, so a handler never
// acts on a value that was converted on the way.
std::optional<Json> readJsonObject(Request& r, size_t limit, std::initializer_list<jsonMemberType> types);

}  // namespace host::net
