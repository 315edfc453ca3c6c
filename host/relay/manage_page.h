#pragma once

#include <string>
#include <string_view>

namespace host {

namespace net {
class Request;
class Response;
}  // namespace net

// "/local/manage": the PC user's page of paired phones, share codes and recent accesses, and its actions
// (POST with "unpairall", "share", "owner" or "unpair").
void handleManage(net::Response& w, net::Request& r);

// "/relay": the relay link's state as JSON; with "newcode", asks for an owner pair code first.
void handleRelayStatus(net::Response& w, net::Request& r);

// text with &, <, > and " as HTML entities; nothing else changes.
std::string htmlEsc(std::string_view text);

}  // namespace host
