/*
 * Makes outside text usable in file names and headers: safeName() reduces a path to one cleaned
 * element or nothing, and urlPathEsc() percent-encodes bytes.
 */
#include "net/safe_name.h"

namespace host {

namespace {

constexpr size_t kMaxNameBytes = 200;

// The last element of a slash-separated path: trailing slashes are ignored, an empty path is ".", and a
// path of slashes only is "/".
std::string_view lastElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool forbidden(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string safeName(std::string_view name) {
  std::string slashed(name);
  // Backslashes become slashes first, so "dir\a.txt" is cut to "a.txt" just as "dir/a.txt" is.
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string out(lastElement(slashed));
  // A slash gets this far only when the input was slashes alone: "///" becomes "_".
  for (char& c : out)
    if (forbidden(static_cast<unsigned char>(c))) c = '_';
  // Empty input arrives as "." and so gives an empty result too; an overlong name is refused, not
  // shortened.
  if (out == "." || out == ".." || out.size() > kMaxNameBytes) return {};
  return out;
}

std::string urlPathEsc(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned bytes keep the table index within 0 to 15: byte 0xE9 gives 14 and 9, hence "%E9".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace host
