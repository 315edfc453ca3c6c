/*
 * Converts between seconds since 1970 and the fixed 29-character HTTP date, using integer
 * arithmetic alone, so the system's time zone plays no part. Both directions pass through a day
 * count: httpDate splits off the time of day and hands the days to civilFromDays, while
 * parseHttpDate checks the layout and ranges before daysFromCivil.
 */
#include "net/http_date.h"

#include <fmt/format.h>

#include <cstring>

namespace host::net {

namespace {

const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01 was a Thursday
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1 and year 399 within it.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 6 November gives (153 * 8 + 2) / 5 + 5 = 250.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. On an era's last day, 146096, this is 145999 / 365 =
  // 399; without the final term it would reach 400.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March: day 250 gives 1252 / 153 = 8, which becomes November, day 6.
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

std::optional<unsigned> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

}  // namespace

std::string httpDate(std::int64_t t) {
  // Rounds down so secs is never negative: -1 becomes day -1, 23:59:59.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  std::int64_t secs = t - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  // The second modulo keeps the index in range before 1970: day -1 gives 6, "Wed".
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[((days % 7) + 7) % 7], d, kMonths[m - 1], y,
                     secs / 3600, secs / 60 % 60, secs % 60);
}

std::optional<std::int64_t> parseHttpDate(std::string_view s) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
      s[22] != ':' || s.substr(25) != " GMT")
    return std::nullopt;
  auto day = digits(s.substr(5, 2)), year = digits(s.substr(12, 4)), hour = digits(s.substr(17, 2)),
       minute = digits(s.substr(20, 2)), second = digits(s.substr(23, 2));
  if (!day || !year || !hour || !minute || !second) return std::nullopt;
  unsigned month = 0;
  for (unsigned i = 0; i < 12; ++i)
    if (s.substr(8, 3) == kMonths[i]) month = i + 1;
  // Second 60 admits a leap second; 23:59:60 yields the same value as the next midnight.
  if (month == 0 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  return daysFromCivil(*year, month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace host::net
