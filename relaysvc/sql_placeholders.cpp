/*
 * Walks the SQL once, left to right, copying quoted runs and comments as they stand, so that only
 * a "?" in plain SQL gets a number: "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND
 * c = $2".
 */
#include "sql_placeholders.h"

namespace relay {

std::string numberedPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  size_t i = 0;
  // Copies up to and including the end of a quoted run; a doubled quote inside stays inside.
  auto quoted = [&](char quote) {
    out += sql[i++];
    while (i < sql.size()) {
      const char c = sql[i++];
      out += c;
      if (c != quote) continue;
      // In 'it''s ?' the pair is copied whole and the run goes on, so the "?" after it stays text.
      if (i < sql.size() && sql[i] == quote) {
        out += sql[i++];
        continue;
      }
      return;
    }
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      quoted(c);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      // A comment without its end runs to the end of the text.
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++n);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace relay
