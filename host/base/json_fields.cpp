/*
 * Reads optional members by type, treating a missing or null one as success.
 */
#include "base/json_fields.h"

namespace host {

bool jsonStrictNumber(const Json& obj, std::string_view name, double& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (!m->is_number()) return false;
  out = m->get<double>();
  return true;
}

bool jsonStrictTexts(const Json& obj, std::string_view name, std::vector<std::string>& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (!m->is_array()) return false;
  for (const Json& item : *m) {
    // Items before the bad one stay in out: ["a", 1] appends "a" and then gives false.
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

}  // namespace host
