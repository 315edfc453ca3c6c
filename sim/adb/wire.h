#pragma once

#include <string>
#include <string_view>

#include "wire/adb_protocol.h"

namespace devicesim {

// Reads one length-prefixed request; false when the connection ends or the prefix is not hexadecimal.
bool readRequest(int fd, std::string* request);
bool sendOkay(int fd);
bool sendOkay(int fd, std::string_view payload);  // OKAY followed by a length-prefixed string
bool sendFail(int fd, std::string_view message);

}  // namespace devicesim
