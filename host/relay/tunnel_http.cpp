#include <string>
#include <string_view>

#include "base/json.h"
#include "core/options.h"
#include "net/http_client.h"
#include "net/websocket.h"
#include "relay/tunnel.h"
#include "relay/tunnel_body.h"

namespace host {

namespace {

constexpr size_t kPiece = 262144;
constexpr std::string_view kEnd = R"({"t":"end"})";

bool sendHead(net::WebSocket& tunnel, int status, std::string_view ctype) {
  return !tunnel.sendText(R"({"t":"head","status":)" + std::to_string(status) + R"(,"ctype":")" + jsonEsc(ctype) +
                          "\"}");
}

// A whole reply made here rather than by the local server; the end is sent only when all else went out.
bool answer(net::WebSocket& tunnel, int status, std::string_view ctype, std::string_view body) {
  return sendHead(tunnel, status, ctype) && !tunnel.sendBinary(body) && !tunnel.sendText(kEnd);
}

// The request failed on this side; the tunnel ends right after the answer.
void answerFailed(net::WebSocket& tunnel) {
  answer(tunnel, 502, "application/json", R"({"ok":false,"msg":"電腦端內部錯誤"})");
}

// Fills buf from the body as far as it goes: every piece but the last is a whole buffer, whatever sizes the
// connection delivers. Stops early at the body's end or a read error (broken set).
size_t readPiece(net::HttpResponse& response, std::string& buf, bool& more, bool& broken) {
  size_t filled = 0;
  while (filled < buf.size()) {
    auto got = response.read(buf.data() + filled, buf.size() - filled);
    if (!got.ok() || got.value == 0) {
      more = false;
      broken = !got.ok();
      return filled;
    }
    filled += got.value;
  }
  return filled;
}

// Passes the local server's response on: head, body pieces, end, then a normal close. A failed send ends it
// at once; so does a body that breaks off, without the end, so the relay cuts the phone's reply off too
// rather than pass a part for the whole.
void relayResponse(net::WebSocket& tunnel, net::HttpResponse& response) {
  const auto& head = response.head();
  if (!sendHead(tunnel, head.status, head.header("Content-Type").value_or(""))) return;
  std::string buf(kPiece, '\0');
  bool broken = false;
  for (bool more = true; more;) {
    size_t n = readPiece(response, buf, more, broken);
    if (n > 0 && tunnel.sendBinary(std::string_view(buf.data(), n))) return;
  }
  if (broken) return;
  if (tunnel.sendText(kEnd)) return;
  tunnel.close(1000, "");
}

}  // namespace

void serveHttpTunnel(net::WebSocket& tunnel, const tunnelOpen& open) {
  // Requests that will not be made still have their body read first, so the answer follows it as usual.
  if (localRequestProblem(open)) {
    if (skipTunnelBody(tunnel)) answerFailed(tunnel);
    return;
  }
  if (pcOnlyTarget(open.path)) {
    // Answered as the guard answers such a request from outside, and closed like any answered request.
    if (skipTunnelBody(tunnel) && answer(tunnel, 403, "text/plain; charset=utf-8", "forbidden\n"))
      tunnel.close(1000, "");
    return;
  }
  tunnelBody body;
  switch (receiveTunnelBody(tunnel, body)) {
    case bodyEnd::complete:
      break;
    case bodyEnd::spoolFailed:
      answerFailed(tunnel);
      return;
    case bodyEnd::dropped:
    case bodyEnd::tooLong:
      return;
  }
  net::HttpCall call;
  call.method = open.method.empty() ? "GET" : open.method;
  call.url = "http://" + options().listen + open.path;
  if (!open.ctype.empty()) call.headers["Content-Type"] = open.ctype;
  body.moveInto(call);
  auto response = net::httpOpen(call);
  if (!response.ok()) {
    answerFailed(tunnel);
    return;
  }
  relayResponse(tunnel, *response.value);
}

}  // namespace host
