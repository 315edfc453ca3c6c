#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

namespace net {
class Request;
}

// One access of a phone that came through the quick tunnel.
struct accessRec {
  std::string Time;   // "time": local "01-02 15:04:05"
  std::string Phone;  // "phone": the phone's name, "?" when unknown
  std::string What;   // "what": the action label
};

// The last accessLimit records, oldest first, guarded by phoneMu.
extern std::vector<accessRec> accessList;
constexpr size_t accessLimit = 300;

// The label of an action by exact request path ("/ws" with its device index), or "" for paths not recorded.
std::string accessLabel(const std::string& path, const std::string& deviceIndex);

// A moment as an access record shows it: local month-day and 24-hour time ("03-07 21:05:09").
std::string accessTime(std::chrono::system_clock::time_point t);

// Records one access of the phone whose token the request carries, in accessList and in access.log.
void logAccess(const net::Request& r);

// access.log beside relay.json.
std::string accessLogPath();

}  // namespace host
