#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace relay {

// How many rows of one table a copy added; rows the target had already are not counted.
struct CopiedTable {
  std::string table;
  std::int64_t read = 0, added = 0;
};

// Copies accounts, hosts (with their owners), live sessions, phones and live pair codes from one store into
// another, digests as they are, in one transaction of the target. Rows the target has already (by their keys)
// stay as they are, so a second run adds nothing.
Result<std::vector<CopiedTable>> copyStore(Database& from, Database& to, std::int64_t now);

}  // namespace relay
