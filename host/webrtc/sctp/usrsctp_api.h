#pragma once

// usrsctp's header, with the standard integer types: without this it defines uint8_t and the others as macros
// on Windows, which breaks every std::uint8_t after it.
#include <stdint.h>
#ifdef _WIN32
#define SCTP_STDINT_INCLUDE <stdint.h>
#endif
#include <usrsctp.h>
