/*
 * Opens a WebSocket as an ordinary WinHTTP GET that is upgraded, turning WinHTTP's asynchronous
 * calls into blocking steps under one deadline. The dialling function builds a short-lived object
 * that creates session, connection and request in turn, sends, receives, checks for status 101 and
 * then swaps the request for a socket handle. Each network step arms the handshake slot of the
 * shared events object, starts the call and waits for the callback to fill the slot. On success
 * the handles move to the caller; on failure destructors close whatever was opened.
 */
#include <algorithm>

#include "base/strings.h"
#include "net/win32/winhttp_websocket.h"
#include "platform/win32/utf16.h"

namespace host::net::detail {

namespace {

using platform::win32::toWide;
using Clock = std::chrono::steady_clock;

// The handshake's request, then the upgrade; every wait ends at the deadline.
class Upgrade {
 public:
  Upgrade(const Url& url, Clock::time_point deadline) : url_(url), deadline_(deadline) {}

  // The handles of the open socket, or the reason (without the URL) why there is none.
  Result<WinHttpSocketHandles> run(const std::map<std::string, std::string>& headers) {
    // The asynchronous flag makes the later calls report through the callback, which is installed
    // before any other handle exists because new handles inherit it from their parent.
    h_.session = openWinHttpSession(WINHTTP_FLAG_ASYNC);
    if (!h_.session) return fail<WinHttpSocketHandles>(failure("open", GetLastError()));
    if (WinHttpSetStatusCallback(h_.session.get(), &WinHttpEvents::notify, WinHttpEvents::notificationMask, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK)
      return fail<WinHttpSocketHandles>(failure("open", GetLastError()));
    // A port that does not parse becomes 0, with which WinHTTP picks the scheme's default, 80 or
    // 443.
    auto port = parseInt(url_.port);
    h_.connect = WinHttpHandle(WinHttpConnect(h_.session.get(), toWide(url_.host).c_str(),
                                              static_cast<INTERNET_PORT>(port.value_or(0)), 0));
    if (!h_.connect) return fail<WinHttpSocketHandles>(failure("connect", GetLastError()));
    request_ = WinHttpHandle(WinHttpOpenRequest(h_.connect.get(), L"GET", toWide(url_.target).c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                url_.secure() ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) return fail<WinHttpSocketHandles>(failure("connect", GetLastError()));
    h_.events = std::make_shared<WinHttpEvents>();
    DWORD_PTR context = h_.events->context();
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
      return fail<WinHttpSocketHandles>(failure("connect", GetLastError()));
    // Adopted only once the context is set: the closing notification finds the object through that
    // value, and without it this reference would never be given back.
    h_.events->adopt();
    // A redirect is then an answer like any other: a 302 ends below as "handshake declined (status
    // 302)".
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0))
      return fail<WinHttpSocketHandles>(failure("connect", GetLastError()));
    // The lower bound is 1 because WinHTTP takes 0 as no time-out: with the deadline 250 ms past,
    // -250 becomes 1, not an endless wait.
    int left = static_cast<int>(std::clamp<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count(), 1, 0x7fffffff));
    WinHttpSetTimeouts(request_.get(), left, left, left, left);

    std::wstring extra;
    // Each header needs its own line end; the length of -1 passed below lets WinHTTP measure the
    // string itself.
    for (const auto& [name, value] : headers) extra += toWide(name + ": " + value + "\r\n");
    // Armed before the call starts, since the notification can arrive on another thread before the
    // call returns and arming later would erase it.
    h_.events->arm(WinHttpEvents::Handshake);
    if (!WinHttpSendRequest(request_.get(), extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                            extra.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return fail<WinHttpSocketHandles>(failure("connect", GetLastError()));
    if (Error err = await("connect")) return fail<WinHttpSocketHandles>(err);
    // The slot still holds the outcome of sending; left there, the next wait would return at once.
    h_.events->arm(WinHttpEvents::Handshake);
    if (!WinHttpReceiveResponse(request_.get(), nullptr)) return fail<WinHttpSocketHandles>(failure("read", GetLastError()));
    if (Error err = await("read")) return fail<WinHttpSocketHandles>(err);

    // A failed query leaves status at 0, which the check for 101 turns down as well.
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status != 101)
      return fail<WinHttpSocketHandles>(Error("handshake declined (status " + std::to_string(status) + ")"));
    // The socket knows no time-outs of its own: reads wait for as long as the peer is quiet.
    WinHttpSetTimeouts(request_.get(), 0, 0, 0, 0);
    h_.socket = WinHttpWebSocketCompleteUpgrade(request_.get(), context);
    if (!h_.socket) return fail<WinHttpSocketHandles>(failure("upgrade", GetLastError()));
    // The socket handle carries the same context and sends its own closing notification, so it
    // needs a second reference, taken before the request gives up the first.
    h_.events->adopt();
    h_.events->setSocket(h_.socket);
    request_.reset();  // the socket goes on without it
    return {std::move(h_), {}};
  }

 private:
  // Waits for the call just started; closing the request on time-out cancels it.
  Error await(const char* step) {
    auto c = h_.events->wait(WinHttpEvents::Handshake, deadline_);
    if (!c) {
      request_.reset();
      return Error("timed out");
    }
    if (c->error) return failure(step, c->error);
    return Error();
  }

  Error failure(const char* step, DWORD code) {
    return Error(winHttpFailure(step, code, h_.events ? h_.events->secureFlags() : 0));
  }

  // Held by reference, so the caller's URL must outlive this object.
  const Url& url_;
  const Clock::time_point deadline_;
  WinHttpSocketHandles h_;
  // Declared last and so destroyed first: the request closes before its connection and session.
  WinHttpHandle request_;
};

}  // namespace

// The timeout becomes one deadline for the whole dial, not one per step. The error text drops the
// query, so a target of "/live?key=abc" appears as "/live".
Result<WebSocketPtr> dialWinHttpWebSocket(const Url& url, const std::map<std::string, std::string>& headers,
                                          std::chrono::milliseconds timeout) {
  auto open = Upgrade(url, Clock::now() + timeout).run(headers);
  if (!open.ok())
    return fail<WebSocketPtr>(Error("websocket: dial " + url.scheme + "://" + url.hostPort +
                                    url.target.substr(0, url.target.find('?')) + ": " + open.err.text()));
  return {makeWinHttpWebSocket(std::move(open.value)), {}};
}

}  // namespace host::net::detail
