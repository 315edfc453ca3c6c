#pragma once

// The WebSocket client over WinHTTP (Windows 8 and later); included by host/net/win32 sources only.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "net/url.h"
#include "net/websocket.h"
#include "net/win32/winhttp_events.h"
#include "net/win32/winhttp_handle.h"

namespace host::net::detail {

// The handles of one upgraded connection; socket is closed by the connection, the others after it.
struct WinHttpSocketHandles {
  WinHttpHandle session, connect;
  HINTERNET socket = nullptr;
  std::shared_ptr<WinHttpEvents> events;  // the context of socket
};

// Dials url (ws:// or wss://) with WinHTTP: the system's certificate store and proxy, TLS 1.2 or newer.
// Errors name the URL without its query.
Result<WebSocketPtr> dialWinHttpWebSocket(const Url& url, const std::map<std::string, std::string>& headers,
                                          std::chrono::milliseconds timeout);

// The WebSocket over an upgraded handle.
WebSocketPtr makeWinHttpWebSocket(WinHttpSocketHandles handles);

}  // namespace host::net::detail
