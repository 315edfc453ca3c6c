#include "relay/guard.h"

#include "base/strings.h"
#include "core/app_routes.h"
#include "core/options.h"
#include "net/http.h"
#include "net/url.h"
#include "relay/access_log.h"
#include "relay/admission.h"
#include "relay/local_guard.h"
#include "relay/pc_only.h"
#include "relay/phones.h"
#include "relay/revoke.h"

namespace host {

namespace {

void forbidden(net::Response& w) { net::replyText(w, 403, "forbidden\n"); }

// What a phone that may only watch must not do. The emulator toolbar and the APK install change the
// device as much as the file routes do.
bool changesSomething(const std::string& path) {
  for (const char* p : {"/api/pull", "/api/push", "/api/files", "/api/power", "/api/upload", "/api/emuact",
                        "/api/apk"})
    if (path == p) return true;
  return false;
}

std::string listenHost() {
  std::string host, port;
  if (!net::splitHostPort(options().listen, host, port)) return {};
  return host;
}

// Steps of the guard for a request that came through the quick tunnel; true when it answered.
bool guardPhone(net::Response& w, net::Request& r) {
  const std::string& path = r.path();
  if (pcOnlyPath(path)) {
    forbidden(w);
    return true;
  }
  std::string k = r.query("k");
  bool admitted = tokenAdmitted(k, nowMillis());
  if (admitted) {
    // Watched before the second look, so a list change in between still reaches this connection.
    watchTokenConnection(k, r.connection());
    admitted = tokenAdmitted(k, nowMillis());
  }
  if (admitted && changesSomething(path) && viewOnly(k)) {
    net::reply(w, 403, "application/json", R"({"ok":false,"msg":"朋友分享（只能看）不能做這個"})");
    return true;
  }
  if (admitted && path == "/api/reboot") {
    auto info = tokenInfo(k);
    if (info.found && (info.role == "view" || info.role == "control")) {
      net::reply(w, 403, "application/json", R"({"ok":false,"msg":"只有電腦主人可以重新開機"})");
      return true;
    }
  }
  if (!admitted) {
    net::reply(w, 401, "application/json", R"({"ok":false,"msg":"這台電腦已被移除，請用同一個 Google 帳號重新登入"})");
    return true;
  }
  logAccess(r);
  return false;
}

}  // namespace

bool quickTunnelRequest(const net::Request& r) {
  return !r.header("Cf-Connecting-Ip").value_or("").empty() || !r.header("Cf-Ray").value_or("").empty();
}

bool guardRequest(net::Response& w, net::Request& r) {
  if (quickTunnelRequest(r)) {
    // A phone loads the client before it holds a token, and its files hold nothing of the PC's: no token,
    // no access record.
    if (appClientPath(r.path())) return false;
    return guardPhone(w, r);
  }
  if (localRequestAllowed(r, listenHost())) return false;
  forbidden(w);
  return true;
}

}  // namespace host
