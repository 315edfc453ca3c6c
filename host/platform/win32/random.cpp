/*
 * Fills a string of n bytes from the system's preferred random generator, which needs no algorithm
 * handle; a failed call gives an error carrying the status instead of the buffer.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/random.h"

namespace host::platform {

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(n),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status))
    return fail<std::string>(Error("BCryptGenRandom: status " + std::to_string(static_cast<long>(status))));
  return {std::move(out), {}};
}

}  // namespace host::platform
