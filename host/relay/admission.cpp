#include "relay/admission.h"

#include <chrono>

#include "relay/phones.h"

namespace host {

bool tokenAdmitted(const std::string& k, std::int64_t nowMs) {
  {
    std::lock_guard lock(phoneMu);
    if (!tokenSet.count(k)) return false;
  }
  // A separate look-up, as the lists may be replaced in between; each sees either the old or the new lists.
  auto info = tokenInfo(k);
  return !(info.found && info.exp > 0 && info.exp < nowMs);
}

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace host
