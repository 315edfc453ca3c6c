#include "relay/manage_page.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/json.h"
#include "core/options.h"
#include "net/http.h"
#include "net/url.h"
#include "platform/local_time.h"
#include "relay/access_log.h"
#include "relay/admission.h"
#include "relay/phones.h"
#include "relay/quick_tunnel.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"

namespace host {

namespace {

// Fewer than accessList keeps, so the page shows only the latest part of it.
constexpr size_t pageRecords = 50;

const char* const pageHead =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>遠端模擬器：手機管理</title><style>"
    "body{font-family:sans-serif;max-width:720px;margin:24px auto;padding:0 16px}"
    "table{width:100%;border-collapse:collapse}"
    "th,td{padding:8px;border-bottom:1px solid #ddd;text-align:left}"
    "button{padding:6px 12px}"
    "</style></head><body>"
    "<h2>我的手機</h2>"
    "<p>手機用跟這台電腦同一個 Google 帳號登入，這台電腦就會自動出現（右下角小圖示 →「用帳號登入」）。</p>"
    "<h2>分享給朋友</h2>"
    "<p>產生一組分享碼給朋友，朋友在 App「新增電腦 → 朋友給我分享碼」輸入就能連，"
    "<b>24 小時後自動失效</b>。</p>"
    "<form method=post action=\"/local/manage?share=view\" style=\"display:inline\"><button>只能看</button></form> "
    "<form method=post action=\"/local/manage?share=control\" style=\"display:inline\"><button>可以操作</button></form>";

// Any role other than the two friend roles, an empty one included, is shown as the user's own
// phone.
std::string tableLabel(const std::string& role) {
  if (role == "control") return "朋友（可操作）";
  if (role == "view") return "朋友（只能看）";
  return "本人";
}

// An unknown role gives an empty label. The role comes from the page's query, so its raw text is
// never put into the page.
std::string shownLabel(const std::string& role) {
  if (role == "owner") return "我的手機";
  if (role == "control") return "可以操作";
  if (role == "view") return "只能看";
  return {};
}

// A moment in milliseconds since 1970 as local time: "2006-01-02 15:04" with the year, else "01-02 15:04".
std::string pageTime(std::int64_t ms, bool withYear) {
  // Whole seconds only: 1999 ms becomes second 1.
  std::tm tm = platform::localTime(static_cast<std::time_t>(ms / 1000));
  char buf[40];
  if (withYear)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
  else
    std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

void redirect(net::Response& w, const std::string& to) {
  w.setHeader("Location", to);
  // 303 makes the browser follow with a GET, so reloading the resulting page does not send the
  // action again.
  w.writeHeader(303);
}

void sleepFor(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::string phoneRow(const phoneInfo& p, std::int64_t now) {
  std::string role = tableLabel(p.Role);
  // Uses the same limit as tokenAdmitted: an exp equal to now is not expired yet. With exp at 0 or
  // below, nothing is added to the role.
  if (p.Exp > 0) role += p.Exp < now ? "・已過期" : "・到 " + pageTime(p.Exp, false);
  // The name is escaped as HTML because it is free text from the relay; the token is escaped for
  // the query, where characters such as & or + would change its meaning.
  return "<tr><td>" + htmlEsc(p.Name) + "</td><td>" + role + "</td><td>" + pageTime(p.Added, true) +
         "</td><td><form method=post action=\"/local/manage?unpair=" + net::queryEscape(p.K) +
         "\" onsubmit=\"return confirm('確定移除這支手機？移除後它就連不進來了')\"><button>移除</button></form></td></tr>";
}

void writePage(net::Response& w, const std::string& shown) {
  std::vector<phoneInfo> phones;
  std::vector<accessRec> records;
  {
    std::lock_guard lock(phoneMu);
    phones = phoneList;
    records = accessList;
  }
  std::string page = pageHead;
  if (!shown.empty()) {
    std::string code = relayStatusNow().pairCode;
    if (!code.empty())
      page += "<p style=\"font-size:28px\">分享碼（" + shownLabel(shown) + "）：<b>" + htmlEsc(code) +
              "</b>\u3000<small>10 分鐘內要輸入</small></p>";
    else
      page += "<p>連不上雲端，請稍後再試</p>";
  }
  if (quickTunnelOffInThisBuild()) page += "<p>快速通道：這個版本沒有（未設定檢查碼），手機都走雲端中繼</p>";
  page += "<h2>連過的手機</h2><table><tr><th>名稱</th><th>權限</th><th>加入時間</th><th></th></tr>";
  if (phones.empty()) page += "<tr><td colspan=4>還沒有手機連過</td></tr>";
  std::int64_t now = nowMillis();
  for (const auto& p : phones) page += phoneRow(p, now);
  if (phones.size() > 1)
    page += "</table><form method=post action=\"/local/manage?unpairall=1\" onsubmit=\"return "
            "confirm('確定移除全部手機？')\" style=\"margin-top:8px\"><button>全部移除</button></form><table>";
  page += "</table><h2>最近的連線紀錄</h2><table><tr><th>時間</th><th>手機</th><th>做了什麼</th></tr>";
  size_t shownRecords = 0;
  for (auto it = records.rbegin(); it != records.rend() && shownRecords < pageRecords; ++it, ++shownRecords)
    page += "<tr><td>" + it->Time + "</td><td>" + htmlEsc(it->Phone) + "</td><td>" + it->What + "</td></tr>";
  page += "</table>";
  w.setHeader("Content-Length", std::to_string(page.size()));  // built whole: no need for chunks
  net::reply(w, 200, "text/html; charset=utf-8", page);
}

}  // namespace

// One pass over the input, so the ampersands it writes are not escaped again. Single quotes stay
// as they are, so the result fits element text and double-quoted attributes, but not single-quoted
// ones.
std::string htmlEsc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void handleManage(net::Response& w, net::Request& r) {
  const relayTiming& t = relayTimes();
  // Only a POST acts; the same query on a GET just draws the page. Actions are tried in a fixed
  // order and the first match wins, so "unpairall" beats a "share" sent with it. A POST that
  // matches none also draws the page.
  if (r.method() == "POST") {
    std::string share = r.query("share");
    if (!r.query("unpairall").empty()) {
      relayUnpairAll();
      sleepFor(t.pageSleep);
      return redirect(w, "/local/manage");
    }
    if (share == "view" || share == "control") {
      // The old code goes first. Otherwise the page shown after the wait could offer a code made
      // for another role when the new one is late.
      clearPairCode();
      // 24 is the number of hours the page promises for a share code.
      relayRequestCodeT(share, 24, false);
      sleepFor(t.codeSleep);
      return redirect(w, "/local/manage?shown=" + share);
    }
    if (!r.query("owner").empty()) {
      clearPairCode();
      relayRequestCodeT("owner", 0, true);
      sleepFor(t.codeSleep);
      return redirect(w, "/local/manage?shown=owner");
    }
    if (std::string k = r.query("unpair"); !k.empty()) {
      relayUnpair(k);
      sleepFor(t.pageSleep);
      return redirect(w, "/local/manage");
    }
  }
  writePage(w, r.query("shown"));
}

void handleRelayStatus(net::Response& w, net::Request& r) {
  if (!r.query("newcode").empty()) {
    relayRequestCodeT("owner", 0, true);
    sleepFor(relayTimes().codeSleep);
  }
  relayStatus s = relayStatusNow();
  // A code past its expiry is reported as empty, so the caller never gets one that can no longer
  // be used.
  std::string code = std::chrono::system_clock::now() > s.pairCodeExp ? std::string() : s.pairCode;
  std::string body = jsonWrite(Json{{"relay", options().relay}, {"online", s.online}, {"hostId", s.hostId},
                                    {"code", code}});
  net::reply(w, 200, "application/json", body + "\n");
}

}  // namespace host
