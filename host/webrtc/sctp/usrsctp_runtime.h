#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace host::webrtc {

// One association's side of usrsctp's callbacks. usrsctp names an association by an opaque address; ours is
// a number that is never used twice, so a packet usrsctp still sends for an association that has gone finds
// nothing instead of freed memory.
class usrsctpEndpoint {
 public:
  virtual ~usrsctpEndpoint() = default;
  // An SCTP packet to send; called from whichever thread runs usrsctp at the time, with its locks held.
  virtual void output(std::string_view packet) = 0;
};

// Sets usrsctp up once per process: no sockets of its own (AF_CONN only), its timers driven by a thread named
// "sctp-timers" that sleeps while no association has been around for a while.
Error usrsctpReady();

// Registers an endpoint and its address with usrsctp; gives the address's number.
std::uintptr_t usrsctpRegister(std::shared_ptr<usrsctpEndpoint> endpoint);
std::shared_ptr<usrsctpEndpoint> usrsctpFind(std::uintptr_t id);
// Forgets the endpoint and deregisters its address; later output finds nothing (output already under way
// may still be running: the endpoint waits for it itself).
void usrsctpUnregister(std::uintptr_t id);

inline void* usrsctpAddress(std::uintptr_t id) { return reinterpret_cast<void*>(id); }

// Endpoints registered now (for leak checks).
std::size_t usrsctpEndpoints();

}  // namespace host::webrtc
