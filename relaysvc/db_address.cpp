#include "db_address.h"

#include <vector>

#include "base/strings.h"
#include "net/url.h"

namespace relay {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

size_t schemeLength(std::string_view target) {
  for (auto scheme : kSchemes)
    if (host::startsWith(target, scheme)) return scheme.size();
  return 0;
}

// One "key = value" of libpq's key=value form, the value unquoted.
struct Keyword {
  std::string key, value;
  std::string_view text;  // as written
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the key=value form as libpq does: blanks around "=", values either bare (backslash escapes) or in
// single quotes (backslash escapes). False when it does not read as one.
bool readKeywords(std::string_view s, std::vector<Keyword>& out) {
  size_t i = 0;
  while (true) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i == s.size()) return true;
    const size_t start = i;
    Keyword k;
    while (i < s.size() && s[i] != '=' && !isBlank(s[i])) k.key.push_back(s[i++]);
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i == s.size() || s[i] != '=' || k.key.empty()) return false;
    ++i;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      while (true) {
        if (i == s.size()) return false;
        if (s[i] == '\'') break;
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        k.value.push_back(s[i++]);
      }
      ++i;
    } else {
      while (i < s.size() && !isBlank(s[i])) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        k.value.push_back(s[i++]);
      }
    }
    k.text = s.substr(start, i - start);
    out.push_back(std::move(k));
  }
}

// A URL's parts around its user information: "scheme://", "user[:password]@", the rest before the query,
// and the query.
struct UrlParts {
  std::string_view scheme, user, password, rest, query;
  bool hasUserInfo = false;
};

UrlParts splitUrl(std::string_view target, size_t scheme) {
  UrlParts p;
  p.scheme = target.substr(0, scheme);
  std::string_view body = target.substr(scheme);
  const size_t q = body.find('?');
  if (q != std::string_view::npos) {
    p.query = body.substr(q + 1);
    body = body.substr(0, q);
  }
  // The last "@" before the query: whatever stands before it is user information, also a password that holds
  // an unescaped "@" or "/".
  const size_t at = body.rfind('@');
  if (at != std::string_view::npos) {
    p.hasUserInfo = true;
    std::string_view info = body.substr(0, at);
    const size_t colon = info.find(':');
    p.user = info.substr(0, colon);
    if (colon != std::string_view::npos) p.password = info.substr(colon + 1);
    body = body.substr(at + 1);
  }
  p.rest = body;
  return p;
}

bool isPasswordParam(std::string_view param) {
  return host::net::percentDecode(param.substr(0, param.find('=')), true) == "password";
}

}  // namespace

bool isPostgresAddress(std::string_view target) {
  return schemeLength(target) > 0 || host::startsWith(target, "host=") || host::startsWith(target, "dbname=");
}

std::string redactedAddress(std::string_view target) {
  if (const size_t scheme = schemeLength(target)) {
    const UrlParts p = splitUrl(target, scheme);
    std::string out(p.scheme);
    if (p.hasUserInfo) (out += p.user) += '@';
    out += p.rest;
    std::string query;
    for (const auto& param : host::split(p.query, '&', false)) {
      if (isPasswordParam(param)) continue;
      (query += query.empty() ? "" : "&") += param;
    }
    if (!query.empty()) (out += '?') += query;
    return out;
  }
  // A SQLite file's name is shown as it is.
  if (!isPostgresAddress(target)) return std::string(target);
  std::vector<Keyword> words;
  if (!readKeywords(target, words)) return "(an unreadable connection string)";
  std::string out;
  for (const auto& k : words) {
    if (k.key == "password") continue;
    (out += out.empty() ? "" : " ") += k.text;
  }
  return out;
}

std::string addressPassword(std::string_view target) {
  if (const size_t scheme = schemeLength(target)) {
    const UrlParts p = splitUrl(target, scheme);
    std::string password = host::net::percentDecode(p.password, false);
    for (const auto& param : host::split(p.query, '&', false)) {
      const size_t eq = param.find('=');
      if (isPasswordParam(param) && eq != std::string::npos)
        password = host::net::percentDecode(std::string_view(param).substr(eq + 1), true);
    }
    return password;
  }
  std::vector<Keyword> words;
  if (!isPostgresAddress(target)) return "";
  readKeywords(target, words);
  std::string password;
  for (const auto& k : words)
    if (k.key == "password") password = k.value;
  return password;
}

}  // namespace relay
