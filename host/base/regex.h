#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace host {

// A compiled regular expression in RE2 syntax (UTF-8 text; matching time linear in the text).
class Regex {
 public:
  Regex() = default;
  static Result<Regex> compile(std::string_view pattern);
  // text as a pattern that matches exactly text.
  static std::string quote(std::string_view text);

  // True when the pattern matches somewhere in text.
  bool contains(std::string_view text) const;
  // The leftmost match: the whole match first, then each group (empty when the group took no part).
  std::optional<std::vector<std::string>> find(std::string_view text) const;
  // Every match from left to right, none overlapping; an empty match right after the previous one is skipped.
  std::vector<std::vector<std::string>> findAll(std::string_view text) const;

 private:
  std::shared_ptr<const re2::RE2> re_;
};

}  // namespace host
