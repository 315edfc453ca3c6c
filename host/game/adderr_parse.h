#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One error the add-on recorded in its saved variables.
struct addErr {
  std::int64_t T = 0;
  std::int64_t T0 = 0;
  std::int64_t N = 0;
  std::string V;
  std::string M;
  std::string C;
  std::string E;
  std::int64_t OK = 0;  // 1 when the add-on marks it for reporting; never sent

  // Its identity for de-duplication: E, "|", T0.
  std::string key() const;
};

// The records in the text of one saved-variables file (Lua table text): every innermost brace block holding
// ["e"], in text order, with a non-empty e.
std::vector<addErr> parseAddErr(std::string_view text);

// The report body for hostId and records: {"hostId":…,"items":[{"t","t0","n","v","m","c","e"}…]}.
std::string addErrReport(const std::string& hostId, const std::vector<addErr>& items);

}  // namespace host
