#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace relay {

// Pair codes as people read and type them: 8 characters of Crockford's base-32 alphabet (digits and capital
// letters without I, L, O and U), shown as "ABCD-EFGH". 32^8 codes, so even with 10,000 live codes on the relay
// one guess finds any of them with a chance under 10^-8.
inline constexpr size_t kPairCodeChars = 8;

// A fresh code in its shown form, from the system's random source.
host::Result<std::string> newPairCodeText();

// What a person typed, in the one form the relay keeps a digest of: dashes and blanks dropped, letters made
// capital, the look-alikes O, I and L read as 0, 1 and 1. Empty when a character is outside the alphabet or the
// text is too long to be a code. Digits pass as they are, so the 6-digit codes of before still match.
std::string canonicalPairCode(std::string_view typed);

// The digest kept in the database and looked up: SHA-256 of the canonical form, as hex.
std::string pairCodeDigest(std::string_view typed);

}  // namespace relay
