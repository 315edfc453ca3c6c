/*
 * Decides whether one dotted version is higher than another by comparing the first three numbers
 * from left to right, so 1.10.0 beats 1.9.9 and equal versions are not newer.
 */
#include <array>
#include <cstdint>
#include <limits>

#include "shell/update.h"

namespace host {

namespace {

using VersionParts = std::array<std::uint64_t, 3>;

VersionParts versionParts(std::string_view text) {
  VersionParts parts{};
  size_t stored = 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  auto take = [&](char c) {
    if (c >= '0' && c <= '9') {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Saturates: a long run of digits stays the largest number instead of wrapping around.
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    } else if (c == '.') {
      if (stored < parts.size()) parts[stored++] = value;
      value = 0;
    }
  };
  for (char c : text) take(c);
  // The last number has no dot after it, so this one stores it: "1.2" gives 1, 2, 0.
  take('.');
  return parts;
}

}  // namespace

bool newer(std::string_view a, std::string_view b) {
  const VersionParts x = versionParts(a), y = versionParts(b);
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return false;
}

}  // namespace host
