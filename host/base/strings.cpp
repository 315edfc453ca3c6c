#include "base/strings.h"

#include <cctype>
#include <charconv>

namespace host {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

std::string escapeControls(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7f) {
      out.push_back(ch);
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// substr clamps to the length of s, so a prefix longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// "a,,b" gives "a", "", "b", or "a", "b" without empties. An empty s gives one empty piece when
// keepEmpty is true, otherwise none.
std::vector<std::string> split(std::string_view s, char sep, bool keepEmpty) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    std::string_view piece = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keepEmpty || !piece.empty()) out.emplace_back(piece);
    if (end == std::string_view::npos) break;
    // After a trailing separator start equals s.size(), which find and substr both accept, giving
    // a last empty piece.
    start = end + 1;
  }
  return out;
}

std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    // Trailing whitespace leaves i equal to start, so no empty field is added.
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<long long> parseInt(std::string_view s) {
  // from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects overflow through ec, and leftovers such as the x in "12x" through end.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length; 0 marks a continuation byte or an invalid
    // lead.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, leaving 2; the loop
    // then makes 0x82 and finally 0x20AC.
    unsigned cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80, for instance, decodes to 0, below the two-byte minimum of 0x80.
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Compares byte by byte, so "?" takes one byte and "*" takes any run of bytes, slashes included.
bool globMatch(std::string_view pattern, std::string_view text) {
  // Iterative matcher with single-star backtracking, as shell patterns need no more.
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  auto matchClass = [&](size_t& pi, char c) -> bool {
    // pattern[pi] == '['; advances pi past the class when it is well formed.
    size_t i = pi + 1;
    bool negate = i < pattern.size() && (pattern[i] == '^' || pattern[i] == '!');
    if (negate) ++i;
    bool matched = false, first = true;
    // A "]" in first place is literal, so "[]a]" matches "]" or "a".
    while (i < pattern.size() && (first || pattern[i] != ']')) {
      first = false;
      char lo = pattern[i];
      // A "-" just before the closing "]" is not a range but an ordinary character.
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        if (c >= lo && c <= pattern[i + 2]) matched = true;
        i += 3;
      } else {
        if (c == lo) matched = true;
        ++i;
      }
    }
    if (i >= pattern.size()) return false;  // unterminated class never matches
    pi = i + 1;
    return matched != negate;
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the latest star and first lets it match nothing. Earlier stars need no
      // revisiting, as the latest one can absorb whatever they could.
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      size_t next = p;
      bool ok = false;
      if (pattern[p] == '?') {
        ok = true;
        next = p + 1;
      } else if (pattern[p] == '[') {
        ok = matchClass(next, text[t]);
      } else if (pattern[p] == '\\' && p + 1 < pattern.size()) {
        ok = pattern[p + 1] == text[t];
        next = p + 2;
      } else {
        ok = pattern[p] == text[t];
        next = p + 1;
      }
      if (ok) {
        p = next;
        ++t;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // On a mismatch the star takes one more byte and the rest is retried. With "*ab" on "aab", the
    // try at 0 fails on the second "a", and the try at 1 succeeds.
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Only stars may remain once the text is used up, since they can match nothing.
  return p == pattern.size();
}

}  // namespace host
