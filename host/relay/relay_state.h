#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace host {

namespace net {
class WebSocket;
}

// The relay settings record of relay.json, fields in file order.
struct relayConf {
  std::string Relay;   // "relay": the base URL the registration was made with
  std::string HostID;  // "hostId"
  std::string Secret;  // "secret": goes only to the relay, never to a page or the log
};

// Guards the relay link's state below (relayCur, the control socket, the pair code, the owner).
extern std::mutex relayMu;

// The registration in use during this run (empty before the first one), copied under relayMu.
relayConf relayCurrent();
void setRelayCurrent(const relayConf& conf);

// The control socket's state as the management page and the tray read it, copied under relayMu.
struct relayStatus {
  bool online = false;
  std::string hostId;
  std::string pairCode;                              // the last code received; "" at start or after clearing
  std::chrono::system_clock::time_point pairCodeExp;  // receipt plus its ttl
};
relayStatus relayStatusNow();
// The pair code while it has not expired, else "".
std::string relayLiveCode();
void clearPairCode();
void setPairCode(const std::string& code, std::chrono::seconds ttl);

// The control socket while it is open; sends from any task go out whole. Set by the control session.
void relayAttach(std::shared_ptr<net::WebSocket> ws);
void relayDetach();

// Sends to the relay when the control socket is open; dropped silently otherwise.
void relayRequestCodeT(const std::string& role, int hours, bool transfer);
void relayUnpair(const std::string& k);
void relayUnpairAll();
// True when the socket was open and the write succeeded.
bool relayUnbindOwner();
// The quick tunnel's current URL (quickURL, read under phoneMu).
void relaySendURL();
// Sends text as one message; false when no socket is open or the write failed.
bool relaySend(const std::string& text);

// The owning account as the relay last told it ("owner" of a "tokens" message).
// Logs "帳號：…" when it is the first news or a change.
void setRelayOwner(const std::string& account);
std::string relayOwnerText();
bool relayHasOwner();

}  // namespace host
