// The database address of the command line (--db), as the relay shows it in its log: whatever the address
// holds, what is shown holds no password.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../relaysvc/db_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  const std::string shown = relay::redactedAddress(address);
  if (!relay::isPostgresAddress(address)) {
    if (shown != address) std::abort();  // a file's name, shown as it is
    return 0;
  }
  if (!relay::isPostgresAddress(shown) && shown != "(an unreadable connection string)") std::abort();
  if (!relay::addressPassword(shown).empty()) std::abort();
  // Shown once or twice, the same.
  if (relay::redactedAddress(shown) != shown) std::abort();
  return 0;
}
