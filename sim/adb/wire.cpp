#include "adb/wire.h"

#include <cstdio>

#include "util/socket.h"

namespace devicesim {

std::string protocolString(std::string_view payload) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%04zx", payload.size() & 0xffff);
  return std::string(prefix) + std::string(payload);
}

bool readRequest(int fd, std::string* request) {
  char prefix[5] = {};
  if (!readExact(fd, prefix, 4)) return false;
  unsigned length = 0;
  for (int i = 0; i < 4; ++i) {
    char c = prefix[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    length = length * 16 + static_cast<unsigned>(digit);
  }
  request->assign(length, '\0');
  return length == 0 || readExact(fd, request->data(), length);
}

bool sendOkay(int fd) { return writeAll(fd, "OKAY"); }

bool sendOkay(int fd, std::string_view payload) { return writeAll(fd, "OKAY" + protocolString(payload)); }

bool sendFail(int fd, std::string_view message) { return writeAll(fd, "FAIL" + protocolString(message)); }

}  // namespace devicesim
