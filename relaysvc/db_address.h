#pragma once

#include <string>
#include <string_view>

namespace relay {

// True for a PostgreSQL connection string: a "postgresql://" or "postgres://" URL, or libpq's key=value form
// starting with "host=" or "dbname=". Anything else names a SQLite file.
bool isPostgresAddress(std::string_view target);

// A PostgreSQL address without its password (a URL's "user:password@", a "password" parameter of the URL's
// query or of the key=value form), for log lines and error texts; a SQLite file's name as it is.
std::string redactedAddress(std::string_view target);

// The password a PostgreSQL address holds, "" when none: scrubbed from any error text the library gives back.
std::string addressPassword(std::string_view target);

}  // namespace relay
