/*
 * Talks to a local adb server on behalf of one client command. Each query or service opens a
 * connection of its own, after a version check that runs until it has succeeded once. Failures
 * come back as false, null or an empty list, with the reason in the error string.
 */
#include "standins/adb/adb_client.h"

namespace devicesim::standin {

namespace {

// The protocol version of the 29.x client; a server answering another one would be replaced by the real client.
constexpr const char* kClientVersion = "0029";

}  // namespace

// Addresses a host request about a device: serial "abc" gives "host-serial:abc:", no serial gives
// "host:".
std::string AdbClient::hostPrefix() const { return serial_.empty() ? "host:" : "host-serial:" + serial_ + ":"; }

// Uses a separate connection, so the one that connect() returns has carried no other request. A
// failed check is not remembered and runs again on the next call.
bool AdbClient::checkVersion(std::string* error) {
  if (versionChecked_) return true;
  auto connection = ServerConnection::open(port_, error);
  if (!connection) {
    *error = "cannot connect to daemon at tcp:" + std::to_string(port_) + ": " + *error;
    return false;
  }
  std::string version;
  if (!connection->request("host:version", error) || !connection->readString(&version)) {
    // Keeps a more specific message if the request already supplied one.
    if (error->empty()) *error = "cannot read the adb server's version";
    return false;
  }
  if (version != kClientVersion) {
    *error = "adb server version (" + std::to_string(std::stoi(version, nullptr, 16)) +
             ") doesn't match this client (41); this stand-in cannot restart it";
    return false;
  }
  versionChecked_ = true;
  return true;
}

std::unique_ptr<ServerConnection> AdbClient::connect(const std::string& service, std::string* error) {
  if (!checkVersion(error)) return nullptr;
  auto connection = ServerConnection::open(port_, error);
  if (!connection) {
    *error = "cannot connect to daemon at tcp:" + std::to_string(port_) + ": " + *error;
    return nullptr;
  }
  if (!connection->request(service, error)) return nullptr;
  return connection;
}

bool AdbClient::query(const std::string& service, std::string* result, std::string* error) {
  auto connection = connect(service, error);
  if (!connection) return false;
  if (!connection->readString(result)) {
    *error = "protocol fault (couldn't read the reply)";
    return false;
  }
  return true;
}

// Two requests on one connection: the first selects the device, the second starts the service
// there, so their order is fixed.
std::unique_ptr<ServerConnection> AdbClient::deviceService(const std::string& service, std::string* error) {
  auto connection = connect(serial_.empty() ? "host:transport-any" : "host:transport:" + serial_, error);
  if (!connection || !connection->request(service, error)) return nullptr;
  return connection;
}

// Splits the comma-separated reply and skips empty entries: "a,,b" gives "a" and "b". Since an
// empty list can also be a valid answer, callers must look at the error to tell a failure.
std::vector<std::string> AdbClient::features(std::string* error) {
  std::string list;
  if (!query(hostPrefix() + "features", &list, error)) return {};
  std::vector<std::string> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace devicesim::standin
