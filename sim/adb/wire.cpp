/*
 * Speaks adb's smart-socket framing: a request is four hex digits of length and then that many
 * bytes, such as "000chost:version", and replies start with OKAY or FAIL.
 */
#include "adb/wire.h"

#include "util/socket.h"
#include "wire/adb_protocol.h"

namespace devicesim {

bool readRequest(int fd, std::string* request) {
  char prefix[4];
  if (!readExact(fd, prefix, 4)) return false;
  std::optional<unsigned> length = parseHexLength(std::string_view(prefix, 4));
  if (!length) return false;
  request->assign(*length, '\0');
  // "0000" is a complete, empty request, so nothing more is read.
  return *length == 0 || readExact(fd, request->data(), *length);
}

bool sendOkay(int fd) { return writeAll(fd, "OKAY"); }

bool sendOkay(int fd, std::string_view payload) { return writeAll(fd, "OKAY" + protocolString(payload)); }

bool sendFail(int fd, std::string_view message) { return writeAll(fd, "FAIL" + protocolString(message)); }

}  // namespace devicesim
