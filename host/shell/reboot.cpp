#include "shell/reboot.h"

#include "base/json.h"
#include "base/log.h"
#include "net/http.h"
#include "net/json_request.h"
#include "net/websocket.h"

namespace host {

namespace {

// Any page the browser shows on this PC can post to loopback: only the origins the viewers accept may ask.
bool originAccepted(net::Request& r) {
  return net::originAllowed(r.header("Origin"), r.header("Host").value_or(""), net::wsOrigins());
}

// Stays empty when the body cannot be read as the expected object, so it cannot match the
// confirmation word.
std::string requestedConfirm(net::Request& r) {
  std::string confirm;
  if (auto body = net::readJsonObject(r, 4096, {{"confirm", net::jsonType::text}})) jsonField(*body, "confirm", confirm);
  return confirm;
}

}  // namespace

void handleReboot(net::Response& w, net::Request& r) {
  if (r.method() != "POST") {
    net::replyJson(w, std::string(R"({"ok":true,"supported":true,"autoLogin":)") + (autoLoginOn() ? "true" : "false") + "}");
    return;
  }
  if (requestedConfirm(r) != "REBOOT" || !originAccepted(r)) {
    net::replyJson(w, R"({"ok":false,"msg":"請確認"})");
    return;
  }
  logf("手機要求重新開機");
  if (Error err = scheduleReboot()) {
    std::string text = err.text();
    for (char& c : text)
      if (c == '"') c = '\'';
    net::replyJson(w, R"({"ok":false,"msg":"重新開機失敗：)" + jsonEsc(text) + R"("})");
    return;
  }
  net::replyJson(w, R"({"ok":true,"msg":"15 秒後重新開機"})");
}

}  // namespace host
