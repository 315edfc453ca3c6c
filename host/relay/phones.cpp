/*
 * Holds the phone state shared by the guard, the access log and the management page. Setters
 * replace a whole list under phoneMu and then announce the change; look-ups return copies, so
 * callers need no lock afterwards, and must not hold phoneMu when calling.
 */
#include "relay/phones.h"

#include "relay/revoke.h"

namespace host {

std::mutex phoneMu;
std::set<std::string> tokenSet;
std::vector<phoneInfo> phoneList;
std::string quickURL;

void setTokens(const std::vector<std::string>& tokens) {
  // Built before locking, so the lock covers only a swap; the old set is freed after release.
  std::set<std::string> next(tokens.begin(), tokens.end());
  {
    std::lock_guard lock(phoneMu);
    tokenSet.swap(next);
  }
  tokensChanged();
}

void setPhones(const std::vector<phoneInfo>& phones) {
  std::vector<phoneInfo> next = phones;
  {
    std::lock_guard lock(phoneMu);
    phoneList.swap(next);
  }
  tokensChanged();
}

tokenLookup tokenInfo(const std::string& k) {
  std::lock_guard lock(phoneMu);
  for (const auto& p : phoneList)
    if (p.K == k) return {p.K, p.Name, p.Added, p.Role, p.Exp, true};
  return {};
}

bool viewOnly(const std::string& k) {
  auto info = tokenInfo(k);
  return info.found && info.role == "view";
}

std::string phoneName(const std::string& k) {
  auto info = tokenInfo(k);
  return info.found ? info.name : "?";
}

}  // namespace host
