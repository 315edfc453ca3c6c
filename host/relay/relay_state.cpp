/*
 * Holds what the process knows about its relay link: registration, control socket, pair code and
 * owner, all behind relayMu. The control session attaches its socket and detaches it at the end;
 * in between, the send functions build small JSON messages and pass them through relaySend.
 * Getters return copies, so no caller keeps a reference into the guarded state.
 */
#include "relay/relay_state.h"

#include "base/json.h"
#include "base/log.h"
#include "net/websocket.h"
#include "relay/phones.h"

namespace host {

std::mutex relayMu;

namespace {
relayConf relayCur;
bool relayOnline = false;
std::shared_ptr<net::WebSocket> relayWS;
std::string pairCode;
std::chrono::system_clock::time_point pairCodeExp;
bool ownerSeen = false;
std::string ownerAcct;

// The copied pointer keeps the socket object alive for the sender even if relayDetach drops the
// shared one meanwhile, and lets the write run without holding relayMu.
std::shared_ptr<net::WebSocket> controlSocket() {
  std::lock_guard lock(relayMu);
  return relayWS;
}
}  // namespace

relayConf relayCurrent() {
  std::lock_guard lock(relayMu);
  return relayCur;
}

void setRelayCurrent(const relayConf& conf) {
  std::lock_guard lock(relayMu);
  relayCur = conf;
}

relayStatus relayStatusNow() {
  std::lock_guard lock(relayMu);
  // The code is given even when it has expired; readers compare pairCodeExp themselves or use
  // relayLiveCode.
  return {relayOnline, relayCur.HostID, pairCode, pairCodeExp};
}

std::string relayLiveCode() {
  std::lock_guard lock(relayMu);
  return std::chrono::system_clock::now() > pairCodeExp ? std::string() : pairCode;
}

void clearPairCode() {
  std::lock_guard lock(relayMu);
  pairCode.clear();
}

void setPairCode(const std::string& code, std::chrono::seconds ttl) {
  std::lock_guard lock(relayMu);
  pairCode = code;
  // A zero or negative ttl is accepted and gives a code that is already out of date or about to
  // be.
  pairCodeExp = std::chrono::system_clock::now() + ttl;
}

void relayAttach(std::shared_ptr<net::WebSocket> ws) {
  std::lock_guard lock(relayMu);
  relayOnline = true;
  relayWS = std::move(ws);
}

void relayDetach() {
  std::lock_guard lock(relayMu);
  relayOnline = false;
  relayWS.reset();
}

bool relaySend(const std::string& text) {
  auto ws = controlSocket();
  // sendText returns an error that tests true on failure, hence the negation.
  return ws && !ws->sendText(text);
}

void relayRequestCodeT(const std::string& role, int hours, bool transfer) {
  relaySend(jsonWrite(Json{{"t", "paircode"}, {"role", role}, {"hours", hours}, {"transfer", transfer}}));
}

void relayUnpair(const std::string& k) { relaySend(jsonWrite(Json{{"t", "unpair"}, {"k", k}})); }

void relayUnpairAll() { relaySend(R"({"t":"unpairall"})"); }

bool relayUnbindOwner() { return relaySend(R"({"t":"unbindowner"})"); }

void relaySendURL() {
  // This early test just saves the work; the socket can still go before relaySend, which looks
  // again.
  if (!controlSocket()) return;
  std::string url;
  {
    // phoneMu is released before sending, so a slow write does not block its other users and the
    // two mutexes are never held together here.
    std::lock_guard lock(phoneMu);
    url = quickURL;
  }
  relaySend(jsonWrite(Json{{"t", "url"}, {"url", url}}));
}

void setRelayOwner(const std::string& account) {
  std::lock_guard lock(relayMu);
  // ownerSeen tells "no news yet" from "no account", so a first message with an empty account is
  // logged too.
  if (!ownerSeen || account != ownerAcct)
    logf("帳號：{}", account.empty() ? std::string("（未登入）") : account);
  ownerAcct = account;
  ownerSeen = true;
}

std::string relayOwnerText() {
  std::lock_guard lock(relayMu);
  if (!ownerSeen) return "帳號：讀取中…";
  if (!ownerAcct.empty()) return "帳號：" + ownerAcct;
  return "還沒登入帳號（手機看不到這台）";
}

bool relayHasOwner() {
  std::lock_guard lock(relayMu);
  return ownerSeen && !ownerAcct.empty();
}

}  // namespace host
