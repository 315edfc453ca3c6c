#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace host {

// One paired phone as the relay lists it.
struct phoneInfo {
  std::string K;      // "k": the phone's token
  std::string Name;   // "name"
  std::int64_t Added = 0;  // "added": ms since 1970
  std::string Role;   // "role": "owner", "control" or "view"
  std::int64_t Exp = 0;    // "exp": ms since 1970; 0 or less never expires
};

// The phone state the relay sends, guarded by phoneMu; each is replaced whole.
extern std::mutex phoneMu;
extern std::set<std::string> tokenSet;
extern std::vector<phoneInfo> phoneList;
// The quick tunnel's public URL; empty while no tunnel is up.
extern std::string quickURL;

void setTokens(const std::vector<std::string>& tokens);
void setPhones(const std::vector<phoneInfo>& phones);

// A token's phone record; found false (and every field empty) when no paired phone has this token.
struct tokenLookup {
  std::string token, name;
  std::int64_t added = 0;
  std::string role;
  std::int64_t exp = 0;
  bool found = false;
};
tokenLookup tokenInfo(const std::string& k);

// The token belongs to a paired phone whose role is "view".
bool viewOnly(const std::string& k);
// The paired phone's name, or "?".
std::string phoneName(const std::string& k);

}  // namespace host
