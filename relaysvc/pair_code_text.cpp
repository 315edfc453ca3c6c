#include "pair_code_text.h"

#include "secrets.h"

namespace relay {

namespace {
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kTypedLimit = 32;
}  // namespace

host::Result<std::string> newPairCodeText() {
  std::string code;
  for (size_t i = 0; i < kPairCodeChars; ++i) {
    if (i == kPairCodeChars / 2) code.push_back('-');
    auto n = randomBelow(static_cast<std::uint32_t>(kAlphabet.size()));
    if (!n.ok()) return host::fail<std::string>(n.err);
    code.push_back(kAlphabet[n.value]);
  }
  return {code, {}};
}

std::string canonicalPairCode(std::string_view typed) {
  if (typed.size() > kTypedLimit) return {};
  std::string out;
  for (char ch : typed) {
    if (ch == '-' || ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch == 'O') ch = '0';
    if (ch == 'I' || ch == 'L') ch = '1';
    if (kAlphabet.find(ch) == std::string_view::npos) return {};
    out.push_back(ch);
  }
  return out;
}

std::string pairCodeDigest(std::string_view typed) { return sha256Hex(canonicalPairCode(typed)); }

}  // namespace relay
