#include "store_copy.h"

namespace relay {

namespace {

struct TableCopy {
  const char* table;
  const char* columns;
  const char* values;  // what is inserted for the columns
  const char* rest;    // the rows read: "WHERE" on "?" (now) for the live ones, "ORDER BY"
};

// Parents before children, for the foreign keys. A NULL owner reads as "", which the foreign key would
// refuse, so it goes back as NULL; hosts and phones keep their order.
constexpr TableCopy kTables[] = {
    {"accounts", "account, salt, pw_hash, rounds", "?, ?, ?, ?", ""},
    {"hosts", "host_id, secret_sha256, name, owner", "?, ?, ?, nullif(?, '')", " ORDER BY rowid"},
    {"sessions", "session_sha256, account, expires", "?, ?, ?", " WHERE expires >= ?"},
    {"phones", "token, host_id, name, added, role, exp, account, device", "?, ?, ?, ?, ?, ?, ?, ?",
     " ORDER BY rowid"},
    {"pair_codes", "code_sha256, host_id, role, hours, transfer, expires", "?, ?, ?, ?, ?, ?", " WHERE expires >= ?"},
};

}  // namespace

Result<std::vector<CopiedTable>> copyStore(Database& from, Database& to, std::int64_t now) {
  std::vector<CopiedTable> copied;
  Error err = to.transaction([&]() -> Error {
    for (const auto& t : kTables) {
      const std::string table = t.table, columns = t.columns, rest = t.rest;
      const std::string select = "SELECT " + columns + " FROM " + table + rest;
      auto rows = rest.find('?') != std::string::npos ? from.query(select, {now}) : from.query(select);
      if (!rows.ok()) return rows.err.wrap("read " + table);
      const std::string insert =
          "INSERT INTO " + table + "(" + columns + ") VALUES(" + t.values + ") ON CONFLICT DO NOTHING";
      CopiedTable count{t.table, static_cast<std::int64_t>(rows.value.size()), 0};
      for (const auto& row : rows.value) {
        auto r = to.runList(insert, row);
        if (!r.ok()) return r.err.wrap("write " + table);
        count.added += r.value;
      }
      copied.push_back(count);
    }
    return {};
  });
  if (err) return host::fail<std::vector<CopiedTable>>(err);
  return {std::move(copied), {}};
}

}  // namespace relay
