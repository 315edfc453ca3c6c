/*
 * Turns Lua table text into addErr records with regular expressions instead of a Lua parser, and
 * builds the JSON report from such records. parseAddErr takes one brace block at a time, fills the
 * text fields and then the number fields by key, and keeps the block if e is not empty.
 */
#include "game/adderr_parse.h"

#include <charconv>

#include "base/json.h"
#include "base/regex.h"

namespace host {

namespace {

const Regex& blockPattern() {
  static const Regex re = Regex::compile(R"re((?s)\{([^{}]*?\["e"\][^{}]*?)\})re").value;
  return re;
}
const Regex& textField() {
  // A backslash is consumed together with the character after it, so an escaped quote does not end
  // the value.
  static const Regex re = Regex::compile(R"re(\["(\w+)"\]\s*=\s*"((?:[^"\\]|\\.)*)")re").value;
  return re;
}
const Regex& numberField() {
  static const Regex re = Regex::compile(R"re(\["(\w+)"\]\s*=\s*(-?\d+))re").value;
  return re;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t pos = s.find(from); pos != std::string_view::npos; pos = s.find(from, start)) {
    out.append(s.substr(start, pos - start)).append(to);
    // The search goes on after the match, so replaced text is not scanned again; from must not be
    // empty, or start would never move.
    start = pos + from.size();
  }
  return out.append(s.substr(start));
}

// Lua's escaped quotes and backslashes, in that order.
std::string unescape(std::string_view s) {
  return replaceAll(replaceAll(s, "\\\"", "\""), "\\\\", "\\");
}

// A value that does not fit 64 bits counts as 0.
std::int64_t number(const std::string& digits) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

}  // namespace

// An E of "boom" with T0 17 gives "boom|17".
std::string addErr::key() const { return E + "|" + std::to_string(T0); }

std::vector<addErr> parseAddErr(std::string_view text) {
  std::vector<addErr> out;
  for (const auto& block : blockPattern().findAll(text)) {
    addErr rec;
    // Unknown keys are ignored, and a repeated key keeps its last value.
    for (const auto& f : textField().findAll(block[1])) {
      std::string value = unescape(f[2]);
      if (f[1] == "m") rec.M = value;
      else if (f[1] == "v") rec.V = value;
      else if (f[1] == "c") rec.C = value;
      else if (f[1] == "e") rec.E = value;
    }
    for (const auto& f : numberField().findAll(block[1])) {
      std::int64_t value = number(f[2]);
      if (f[1] == "n") rec.N = value;
      else if (f[1] == "t") rec.T = value;
      else if (f[1] == "ok") rec.OK = value;
      else if (f[1] == "t0") rec.T0 = value;
    }
    if (!rec.E.empty()) out.push_back(std::move(rec));
  }
  return out;
}

std::string addErrReport(const std::string& hostId, const std::vector<addErr>& items) {
  // Starting as an array keeps "items" a list even when there are no records.
  Json list = Json::array();
  for (const auto& e : items)
    list.push_back(Json{{"t", e.T}, {"t0", e.T0}, {"n", e.N}, {"v", e.V}, {"m", e.M}, {"c", e.C}, {"e", e.E}});
  return jsonWrite(Json{{"hostId", hostId}, {"items", list}});
}

}  // namespace host
