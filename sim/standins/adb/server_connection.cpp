/*
 * Speaks the ADB server's framing over a loopback TCP stream: a request goes out as a
 * length-prefixed string and a four-byte status comes back. Replies share one stream, so callers
 * must read them in the order the server sends them.
 */
#include "standins/adb/server_connection.h"

#include "wire/adb_protocol.h"

namespace devicesim::standin {

std::unique_ptr<ServerConnection> ServerConnection::open(int port, std::string* error) {
  auto stream = TcpStream::connectLoopback(port, error);
  if (!stream) return nullptr;
  return std::unique_ptr<ServerConnection>(new ServerConnection(std::move(stream)));
}

bool ServerConnection::request(std::string_view service, std::string* error) {
  if (!stream_->writeAll(protocolString(service))) {
    *error = "cannot write to the adb server";
    return false;
  }
  return readStatus(error);
}

bool ServerConnection::readStatus(std::string* error) {
  char status[4];
  if (!stream_->readExact(status, 4)) {
    *error = "protocol fault (couldn't read status): connection reset";
    return false;
  }
  std::string_view word(status, 4);
  if (word == "OKAY") return true;
  if (word == "FAIL") {
    // The server's text is read straight into error and replaced only when that read fails.
    if (!readString(error)) *error = "protocol fault (couldn't read failure message)";
    return false;
  }
  *error = "protocol fault (status " + std::string(word) + "?!)";
  return false;
}

// The prefix is four hexadecimal digits, so "000c" announces 12 bytes. A length of zero succeeds
// with an empty string and no second read.
bool ServerConnection::readString(std::string* out) {
  char prefix[4];
  if (!stream_->readExact(prefix, 4)) return false;
  std::optional<unsigned> length = parseHexLength(std::string_view(prefix, 4));
  if (!length) return false;
  out->assign(*length, '\0');
  return *length == 0 || stream_->readExact(out->data(), *length);
}

}  // namespace devicesim::standin
