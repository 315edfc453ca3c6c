/*
 * Checks the phone management page at /local/manage and the JSON reply of /relay by sending
 * requests through the fixture and comparing the text that comes back. Tests put phones, access
 * records or a pairing code into shared state first, then ask for the page. The expected tables
 * are put together from the HTML pieces below and compared whole, so a change in the page's markup
 * has to be repeated here. The action tests also compare what the relay was sent, the redirect,
 * and the code left stored afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "base/json.h"
#include "relay/admission.h"
#include "relay/guard_fixture.h"

namespace host::test {
namespace {

using ManagePageTest = GuardFixture;

const std::string kPhonesHead = "<h2>連過的手機</h2><table><tr><th>名稱</th><th>權限</th><th>加入時間</th><th></th></tr>";
// Starts by closing the phone table, so it follows the last phone row directly.
const std::string kRecordsHead =
    "</table><h2>最近的連線紀錄</h2><table><tr><th>時間</th><th>手機</th><th>做了什麼</th></tr>";
// Goes between the last phone row and kRecordsHead. It closes the phone table itself and ends by
// opening an empty one, because kRecordsHead begins with a closing tag.
const std::string kUnpairAll =
    "</table><form method=post action=\"/local/manage?unpairall=1\" onsubmit=\"return "
    "confirm('確定移除全部手機？')\" style=\"margin-top:8px\"><button>全部移除</button></form><table>";

// A local time in the page's forms, by strftime.
std::string local(std::int64_t ms, const char* form) {
  // Drops the milliseconds: 1741353909000 becomes 1741353909 s, which is 13:25 in UTC. localtime
  // then applies this machine's zone, so the expected text is not tied to one zone.
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  char buf[64];
  std::strftime(buf, sizeof buf, form, std::localtime(&t));
  return buf;
}

// Inserts its arguments as they are: callers pass the name already escaped for HTML and the key
// already escaped for a URL.
std::string row(const std::string& name, const std::string& role, std::int64_t added, const std::string& escapedK) {
  return "<tr><td>" + name + "</td><td>" + role + "</td><td>" + local(added, "%Y-%m-%d %H:%M") +
         "</td><td><form method=post action=\"/local/manage?unpair=" + escapedK +
         "\" onsubmit=\"return confirm('確定移除這支手機？移除後它就連不進來了')\"><button>移除</button></form></td></tr>";
}

// The part of the page from the phone table on.
std::string tables(const std::string& page) {
  // A page without the heading gives an empty string, so the comparison fails with a readable
  // difference instead of substr throwing.
  size_t at = page.find("<h2>連過的手機</h2>");
  return at == std::string::npos ? std::string() : page.substr(at);
}

TEST_F(ManagePageTest, NoPhonesNoRecords) {
  std::string reply = get("/local/manage");
  EXPECT_EQ(status(reply), 200);
  EXPECT_EQ(header(reply, "Content-Type"), "text/html; charset=utf-8");
  std::string page = body(reply);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<title>遠端模擬器：手機管理</title>"), std::string::npos);
  EXPECT_NE(page.find("<b>24 小時後自動失效</b>。</p>"), std::string::npos);
  EXPECT_NE(page.find("action=\"/local/manage?share=view\""), std::string::npos);
  EXPECT_NE(page.find("<button>可以操作</button>"), std::string::npos);
  EXPECT_EQ(tables(page), kPhonesHead + "<tr><td colspan=4>還沒有手機連過</td></tr>" + kRecordsHead + "</table>");
}

TEST_F(ManagePageTest, OnePhoneEscapedAndNoRemoveAll) {
  // The key and the name need different escaping: in the form's URL "a&b c" becomes "a%26b+c",
  // while the name gets HTML entities. An expiry of 0 adds nothing to the role.
  setPhones({phoneInfo{"a&b c", "<b>&小明", 1741353909000, "view", 0}});
  std::string page = body(get("/local/manage"));
  EXPECT_EQ(tables(page), kPhonesHead + row("&lt;b&gt;&amp;小明", "朋友（只能看）", 1741353909000, "a%26b+c") +
                              kRecordsHead + "</table>");
}

TEST_F(ManagePageTest, TwoPhonesWithExpiryAndRemoveAll) {
  std::int64_t now = nowMillis();
  std::int64_t later = now + 5 * 86400000LL;
  // Covers the three expiry states: ahead shows the date, past shows the expired label, 0 shows
  // nothing. An empty role is labelled like "owner".
  setPhones({phoneInfo{"k1", "甲", 1741353909000, "control", later}, phoneInfo{"k2", "乙\"'", 1741353909000, "", now - 1000},
             phoneInfo{"k3", "丙", 1741353909000, "owner", 0}});
  std::string page = body(get("/local/manage"));
  EXPECT_EQ(tables(page),
            kPhonesHead + row("甲", "朋友（可操作）・到 " + local(later, "%m-%d %H:%M"), 1741353909000, "k1") +
                row("乙&quot;'", "本人・已過期", 1741353909000, "k2") + row("丙", "本人", 1741353909000, "k3") +
                kUnpairAll + kRecordsHead + "</table>");
}

TEST_F(ManagePageTest, NewestFiftyRecordsNewestFirst) {
  {
    std::lock_guard lock(phoneMu);
    // The seconds run from 10 to 59 and then repeat, so record 49 has :59 and record 50 has :10.
    // Sorting by the time text would give another order than the list's, which the page must
    // follow.
    for (int i = 0; i < 80; ++i) accessList.push_back({"03-07 21:05:" + std::to_string(10 + i % 50), "p" + std::to_string(i), "開關機"});
    accessList.back().Phone = "<i>&";
  }
  std::string page = tables(body(get("/local/manage")));
  std::string want;
  // From 79 down to 30 is 50 rows; the oldest 30, p0 to p29, must be absent.
  for (int i = 79; i >= 30; --i)
    want += "<tr><td>03-07 21:05:" + std::to_string(10 + i % 50) + "</td><td>" +
            (i == 79 ? std::string("&lt;i&gt;&amp;") : "p" + std::to_string(i)) + "</td><td>開關機</td></tr>";
  size_t at = page.find(kRecordsHead);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page.substr(at + kRecordsHead.size()), want + "</table>");
}

TEST_F(ManagePageTest, ShowsTheNewCodeWithItsRole) {
  setPairCode("12<3>", std::chrono::seconds(0));  // the page does not look at the expiry
  std::string page = body(get("/local/manage?shown=view"));
  EXPECT_NE(page.find("<p style=\"font-size:28px\">分享碼（只能看）：<b>12&lt;3&gt;</b>\u3000<small>10 分鐘內要輸入</small></p>"
                      "<h2>連過的手機</h2>"),
            std::string::npos);
  // An unknown role leaves the label empty but still shows the code.
  page = body(get("/local/manage?shown=odd"));
  EXPECT_NE(page.find("分享碼（）：<b>12&lt;3&gt;</b>"), std::string::npos);
  // Without a stored code, the page reports the cloud as unreachable only when the query has
  // "shown".
  clearPairCode();
  page = body(get("/local/manage?shown=owner"));
  EXPECT_NE(page.find("</form><p>連不上雲端，請稍後再試</p><h2>連過的手機</h2>"), std::string::npos);
  page = body(get("/local/manage"));
  EXPECT_EQ(page.find("連不上雲端"), std::string::npos);
}

// Each action: what goes to the relay, where the browser is sent, and what the stored code becomes.
TEST_F(ManagePageTest, ActionsSendAndRedirect) {
  struct Case {
    const char* method;
    const char* target;
    std::vector<std::string> sent;
    std::string location;  // empty: the page is answered
    bool codeCleared;
  };
  const Case cases[] = {
      {"POST", "/local/manage?unpairall=1", {R"({"t":"unpairall"})"}, "/local/manage", false},
      {"POST", "/local/manage?share=view", {R"({"t":"paircode","role":"view","hours":24,"transfer":false})"},
       "/local/manage?shown=view", true},
      {"POST", "/local/manage?share=control", {R"({"t":"paircode","role":"control","hours":24,"transfer":false})"},
       "/local/manage?shown=control", true},
      {"POST", "/local/manage?owner=1", {R"({"t":"paircode","role":"owner","hours":0,"transfer":true})"},
       "/local/manage?shown=owner", true},
      {"POST", "/local/manage?unpair=a%26b", {R"({"t":"unpair","k":"a\u0026b"})"}, "/local/manage", false},
      {"POST", "/local/manage?share=owner", {}, "", false},
      {"GET", "/local/manage?unpairall=1&owner=1&unpair=x", {}, "", false},
  };
  for (const auto& c : cases) {
    auto relay = attachRelay();
    // A code with 600 s left, so if it is gone afterwards, the action removed it and not the
    // clock.
    setPairCode("old", std::chrono::seconds(600));
    std::string reply = get(c.target, "", c.method);
    EXPECT_EQ(relay->sent(), c.sent) << c.target;
    if (c.location.empty()) {
      EXPECT_EQ(status(reply), 200) << c.target;
    } else {
      EXPECT_EQ(status(reply), 303) << c.target;
      EXPECT_EQ(header(reply, "Location"), c.location) << c.target;
    }
    // Asking for a new code empties the old one, so the page cannot show it as the new one;
    // unpairing keeps it.
    EXPECT_EQ(relayStatusNow().pairCode, c.codeCleared ? "" : "old") << c.target;
  }
}

TEST_F(ManagePageTest, ActionsWithTheRelayClosedStillRedirect) {
  // No relay is attached in this test, so no code can arrive and the page at the redirect's target
  // has to say so.
  std::string reply = get("/local/manage?share=view", "", "POST");
  EXPECT_EQ(status(reply), 303);
  EXPECT_NE(body(get("/local/manage?shown=view")).find("<p>連不上雲端，請稍後再試</p>"), std::string::npos);
}

TEST_F(ManagePageTest, RelayStatus) {
  options().relay = "https://relay.example";
  setRelayCurrent({"https://relay.example", "h-1", "secret"});
  setPairCode("654321", std::chrono::seconds(60));
  std::string reply = get("/relay");
  EXPECT_EQ(status(reply), 200);
  EXPECT_EQ(header(reply, "Content-Type"), "application/json");
  EXPECT_EQ(body(reply), R"({"relay":"https://relay.example","online":false,"hostId":"h-1","code":"654321"})" "\n");
  EXPECT_EQ(body(reply).find("secret"), std::string::npos);

  auto relay = attachRelay();
  // Zero seconds plus the short sleep puts this code past its expiry before the request is made.
  setPairCode("111", std::chrono::seconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  reply = get("/relay?newcode=1");
  EXPECT_EQ(relay->sent(), std::vector<std::string>{R"({"t":"paircode","role":"owner","hours":0,"transfer":true})"});
  EXPECT_EQ(body(reply), R"({"relay":"https://relay.example","online":true,"hostId":"h-1","code":""})" "\n");
  // Emptied so that the registration does not outlast this test. The checks above are EXPECTs, so
  // a failed one does not skip this line.
  setRelayCurrent({});
}

// The single quote passes unchanged, so escaped text fits element content and double-quoted
// attributes, not single-quoted ones.
TEST(HtmlEsc, OnlyFourCharacters) {
  EXPECT_EQ(htmlEsc(R"(<a href="x">&'b'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;'b'&lt;/a&gt;");
  EXPECT_EQ(htmlEsc("純文字"), "純文字");
}

}  // namespace
}  // namespace host::test
