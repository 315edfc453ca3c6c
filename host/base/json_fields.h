#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace host {

// Strict readers for records from outside, alongside jsonStrictInt and jsonStrictText: member name of obj
// into out when it is present and not null (out unchanged otherwise), true; false when it has another type.
// Any JSON number.
bool jsonStrictNumber(const Json& obj, std::string_view name, double& out);
// A list of texts, appended to out.
bool jsonStrictTexts(const Json& obj, std::string_view name, std::vector<std::string>& out);

}  // namespace host
