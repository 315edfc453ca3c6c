#include "db_address.h"
#include "postgres.h"
#include "sqlite.h"

namespace relay {

Result<std::unique_ptr<Database>> openDatabase(const std::string& target, const DatabaseOptions& options) {
  if (isPostgresAddress(target)) return PostgresDatabase::open(target, options);
  return SqliteDatabase::open(target);
}

}  // namespace relay
