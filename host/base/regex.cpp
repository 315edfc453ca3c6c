/*
 * Adapts RE2 to string results. Matches come back as copies, so they don't depend on the searched
 * text afterwards. A default-constructed Regex holds no pattern and matches nothing.
 */
#include "base/regex.h"

#include <re2/re2.h>

namespace host {

Result<Regex> Regex::compile(std::string_view pattern) {
  RE2::Options options;
  // Errors reach the caller through the result, so RE2 need not log them too.
  options.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return fail<Regex>(Error("regexp: " + re->error() + ": " + std::string(pattern)));
  Regex out;
  out.re_ = std::move(re);
  return {std::move(out), {}};
}

std::string Regex::quote(std::string_view text) {
  return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}

bool Regex::contains(std::string_view text) const {
  return re_ && RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

std::optional<std::vector<std::string>> Regex::find(std::string_view text) const {
  if (!re_) return std::nullopt;
  // One more than the groups, because slot 0 holds the whole match.
  const int n = re_->NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(n);
  re2::StringPiece input(text.data(), text.size());
  if (!re_->Match(input, 0, input.size(), RE2::UNANCHORED, groups.data(), n)) return std::nullopt;
  std::vector<std::string> out;
  // A null data pointer marks a group that took no part.
  for (const auto& g : groups) out.emplace_back(g.data() ? std::string(g.data(), g.size()) : std::string());
  return out;
}

std::vector<std::vector<std::string>> Regex::findAll(std::string_view text) const {
  std::vector<std::vector<std::string>> all;
  if (!re_) return all;
  const int n = re_->NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(n);
  re2::StringPiece input(text.data(), text.size());
  size_t pos = 0;
  std::optional<size_t> lastEnd;
  // One UTF-8 character on from i, so an empty match never splits a character.
  auto nextChar = [&](size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
    return i;
  };
  // The end position is included, since an empty match can occur there.
  while (pos <= text.size()) {
    // Passes the whole input with a start offset, so anchors and word boundaries still see the
    // text before pos.
    if (!re_->Match(input, pos, input.size(), RE2::UNANCHORED, groups.data(), n)) break;
    size_t start = static_cast<size_t>(groups[0].data() - text.data());
    size_t end = start + groups[0].size();
    // For a* on "baac" the results are "", "aa" and "": the empty match at 3, where "aa" ended, is
    // skipped, and the one at 4 is kept.
    if (groups[0].empty() && lastEnd && start == *lastEnd) {
      pos = nextChar(start);
      continue;
    }
    std::vector<std::string> match;
    for (const auto& g : groups) match.emplace_back(g.data() ? std::string(g.data(), g.size()) : std::string());
    all.push_back(std::move(match));
    lastEnd = end;
    // An empty match must still advance, or the loop would find it again for ever.
    pos = groups[0].empty() ? nextChar(end) : end;
  }
  return all;
}

}  // namespace host
