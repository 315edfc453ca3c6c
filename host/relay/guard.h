#pragma once

namespace host {

namespace net {
class Request;
class Response;
}  // namespace net

// The access guard in front of every route. Requests the quick tunnel's edge marked (headers
// "Cf-Connecting-Ip" or "Cf-Ray") are admitted by the phone's token and role and recorded, except for the web
// client's own files (appClientPath), which pass as they are; all others must come from this PC's own user
// (see localRequestAllowed). True when the guard answered the request itself.
bool guardRequest(net::Response& w, net::Request& r);

// A request the quick tunnel's edge marked.
bool quickTunnelRequest(const net::Request& r);

}  // namespace host
