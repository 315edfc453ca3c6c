#pragma once

#include <string>
#include <string_view>

namespace relay {

// SQL with "?" placeholders in PostgreSQL's numbered form: each "?" outside quoted literals, quoted names and
// comments becomes "$1", "$2", ... in order.
std::string numberedPlaceholders(std::string_view sql);

}  // namespace relay
