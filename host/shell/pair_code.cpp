/*
 * Accepts a code of 1 to 64 characters made up of ASCII letters, digits, underscores and hyphens.
 */
#include "shell/account.h"

namespace host {

bool validPairCode(const std::string& code) {
  if (code.empty() || code.size() > 64) return false;
  for (char c : code) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace host
