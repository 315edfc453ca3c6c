#include <algorithm>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <regex>

#include "base/strings.h"
#include "platform/system.h"
#include "relay/admission.h"
#include "relay/guard_fixture.h"

namespace host::test {
namespace {

// Compared with the whole reply body, so wording and spacing count.
const char* const kViewOnly = R"({"ok":false,"msg":"朋友分享（只能看）不能做這個"})";
const char* const kOwnerOnly = R"({"ok":false,"msg":"只有電腦主人可以重新開機"})";
const char* const kRemoved = R"({"ok":false,"msg":"這台電腦已被移除，請用同一個 Google 帳號重新登入"})";

class GuardTest : public GuardFixture {
 protected:
  // Runs after the base constructor has emptied both lists. They differ on purpose: "bare" is a
  // token without a phone record, "unlisted" a phone record without a token.
  GuardTest() {
    // Expiry is in milliseconds: "soon" has an hour left, "gone" ran out a minute ago.
    std::int64_t now = nowMillis();
    setTokens({"own", "ctl", "viw", "bare", "soon", "gone"});
    setPhones({phone("own", "主人的手機", "owner"), phone("ctl", "朋友A", "control"), phone("viw", "朋友B", "view"),
               phone("soon", "快到期", "control", now + 3600000), phone("gone", "過期", "owner", now - 60000),
               phone("unlisted", "沒列入", "owner")});
  }
};

// The steps of the guard for requests from the quick tunnel, and the requests it leaves alone.
TEST_F(GuardTest, DecidesByMarkTokenRoleAndPath) {
  struct Case {
    const char* target;
    const char* headers;
    int status;
    std::string body;
  };
  // Named strings, because the rows keep only pointers into them.
  const std::string ray = "Cf-Ray: 8a1b\r\n";
  const std::string ip = "Cf-Connecting-Ip: 203.0.113.9\r\n";
  const Case cases[] = {
      // No mark: passes untested, even without a token.
      {"/api/files", "", 200, "ok /api/files"},
      {"/api/reboot", "Cf-Ray: \r\n", 200, "ok /api/reboot"},
      // Either header marks the request.
      {"/api/files", "Cf-Ray: 1\r\n", 401, kRemoved},
      {"/api/files", "Cf-Connecting-Ip: 1.2.3.4\r\n", 401, kRemoved},
      {"/api/files?k=nope", ray.c_str(), 401, kRemoved},
      {"/api/files?k=unlisted", ray.c_str(), 401, kRemoved},  // paired, but no longer in the token list
      {"/api/files?k=gone", ray.c_str(), 401, kRemoved},      // expired
      {"/api/files?k=soon", ray.c_str(), 200, "ok /api/files"},
      // PC-only routes, whatever the token.
      {"/local/manage?k=own", ray.c_str(), 403, "forbidden\n"},
      {"/local/x", ip.c_str(), 403, "forbidden\n"},
      {"/relay?k=own", ray.c_str(), 403, "forbidden\n"},
      {"/deskdiag?k=own", ray.c_str(), 403, "forbidden\n"},
      {"/local?k=own", ray.c_str(), 200, "ok /local"},
      // View-only phones watch and change nothing.
      {"/api/files?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/pull?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/push?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/power?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/upload?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/emuact?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/apk?k=viw", ray.c_str(), 403, kViewOnly},
      {"/api/list?k=viw", ray.c_str(), 200, "ok /api/list"},
      {"/api/files?k=ctl", ray.c_str(), 200, "ok /api/files"},
      // Rebooting the PC is the owner's.
      {"/api/reboot?k=viw", ray.c_str(), 403, kOwnerOnly},
      {"/api/reboot?k=ctl", ray.c_str(), 403, kOwnerOnly},
      {"/api/reboot?k=own", ray.c_str(), 200, "ok /api/reboot"},
      {"/api/reboot?k=bare", ray.c_str(), 200, "ok /api/reboot"},  // listed, no phone record
      // The first "k" counts.
      {"/api/files?k=own&k=viw", ray.c_str(), 200, "ok /api/files"},
      {"/api/files?k=viw&k=own", ray.c_str(), 403, kViewOnly},
  };
  for (const auto& c : cases) {
    std::string reply = get(c.target, c.headers);
    EXPECT_EQ(status(reply), c.status) << c.target << " " << c.headers;
    EXPECT_EQ(body(reply), c.body) << c.target << " " << c.headers;
    // The forbidden text is tested first: it is a 403 as well, but unlike the other refusals it is
    // not JSON.
    std::string type = c.body == "forbidden\n" ? "text/plain; charset=utf-8"
                       : c.status == 200       ? "text/plain"
                                               : "application/json";
    EXPECT_EQ(header(reply, "Content-Type"), type) << c.target;
  }
}

TEST_F(GuardTest, NoTokenListYetRefusesEveryMarkedRequest) {
  // "own" still has its phone record, but a record alone admits nobody.
  setTokens({});
  EXPECT_EQ(status(get("/api/list?k=own", "Cf-Ray: 1\r\n")), 401);
}

TEST(TokenAdmission, ExpiryIsInclusiveToTheMillisecond) {
  // This test has no fixture, so it fills the shared lists itself and empties them at the end.
  setTokens({"t", "never", "zero"});
  // "t" expires at 5000 and is still admitted in that millisecond, but not at 5001. Zero and
  // negative values mean no expiry.
  setPhones({phone("t", "n", "owner", 5000), phone("zero", "z", "owner", 0), phone("never", "v", "owner", -1)});
  EXPECT_TRUE(tokenAdmitted("t", 5000));
  EXPECT_TRUE(tokenAdmitted("t", 4999));
  EXPECT_FALSE(tokenAdmitted("t", 5001));
  // About 1.1e15 ms, more than 35000 years after the epoch.
  EXPECT_TRUE(tokenAdmitted("zero", 1LL << 50));
  EXPECT_TRUE(tokenAdmitted("never", 1LL << 50));
  EXPECT_FALSE(tokenAdmitted("", 0));
  setTokens({});
  setPhones({});
}

TEST_F(GuardTest, RecordsWhatAdmittedPhonesDo) {
  const std::string ray = "Cf-Ray: 1\r\n";
  get("/ws?i=3&k=own", ray);       // a plain GET to /ws is still an access of "/ws"
  get("/ws?k=viw", ray);
  get("/wsdesk?k=bare", ray);      // no phone record: "?"
  get("/wsaudio?k=own", ray);      // admitted, not recorded
  get("/api/reboot?k=ctl", ray);   // refused, not recorded
  get("/api/power?k=ctl", ray);
  get("/api/push?k=own", ray);
  get("/api/upload?k=own", ray);
  get("/api/pull?k=own", ray);
  get("/api/reboot?k=own", ray);
  get("/api/pull?i=3&k=own", "");  // unmarked: not recorded
  auto recs = records();
  // The time is left out here because it depends on the clock; its form is checked below.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& r : recs) got.emplace_back(r.Phone, r.What);
  // Eight of the eleven requests. The "#3" comes from the query's "i"; without one the label has
  // no number.
  std::vector<std::pair<std::string, std::string>> want = {
      {"主人的手機", "看模擬器 #3"}, {"朋友B", "看模擬器"},         {"?", "看整台電腦"},
      {"朋友A", "開關機"},           {"主人的手機", "傳檔到模擬器"}, {"主人的手機", "傳檔到電腦"},
      {"主人的手機", "從這裡拿檔案"}, {"主人的手機", "重新開機電腦"}};
  EXPECT_EQ(got, want);

  std::regex timeForm("\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  for (const auto& r : recs) EXPECT_TRUE(std::regex_match(r.Time, timeForm)) << r.Time;
  auto log = platform::readFile(accessLogPath());
  ASSERT_TRUE(log.ok()) << log.err.text();
  std::string lines;
  // Rebuilds the file from the records in memory, so both must agree in order and in every field,
  // one tab-separated line for each record.
  for (const auto& r : recs) lines += r.Time + "\t" + r.Phone + "\t" + r.What + "\n";
  EXPECT_EQ(log.value, lines);
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(accessLogPath().c_str(), &st), 0);
  // The mask leaves only the permission bits, without the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "what phones did is for the PC's user alone";
#endif
}

TEST_F(GuardTest, APhoneNameCannotForgeRecordsInTheAccessLog) {
  setTokens({"evil"});
  setPhones({phone("evil", "AlicePhone\t重新開機電腦\n01-01 00:00:00\tBob\r", "control")});
  {
    std::lock_guard lock(phoneMu);
    accessList.clear();
  }
  platform::removeFile(accessLogPath());
  get("/api/power?k=evil", "Cf-Ray: 1\r\n");
  auto log = platform::readFile(accessLogPath());
  ASSERT_TRUE(log.ok()) << log.err.text();
  ASSERT_EQ(std::count(log.value.begin(), log.value.end(), '\n'), 1) << log.value;
  auto cells = split(log.value.substr(0, log.value.size() - 1), '\t');
  ASSERT_EQ(cells.size(), 3u) << log.value;
  EXPECT_EQ(cells[1], "AlicePhone\\t重新開機電腦\\n01-01 00:00:00\\tBob\\r");
  EXPECT_EQ(cells[2], "開關機");
}

TEST_F(GuardTest, KeepsTheLast300Records) {
  {
    // The inner block gives the lock up before the request is sent and before records() takes it
    // again.
    std::lock_guard lock(phoneMu);
    for (int i = 0; i < 300; ++i) accessList.push_back({"01-01 00:00:00", "p" + std::to_string(i), "開關機"});
  }
  get("/api/power?k=own", "Cf-Ray: 1\r\n");
  auto recs = records();
  ASSERT_EQ(recs.size(), 300u);
  // The new record makes 301, so the oldest, "p0", is dropped.
  EXPECT_EQ(recs.front().Phone, "p1");
  EXPECT_EQ(recs.back().Phone, "主人的手機");
}

TEST_F(GuardTest, LostLogFileKeepsTheRecord) {
  // The log is kept beside this file, and the folder does not exist, so it cannot be written. The
  // request must still succeed. The fixture restores the options.
  options().relaycfg = folder_.path() + "/missing/relay.json";
  EXPECT_EQ(status(get("/api/power?k=own", "Cf-Ray: 1\r\n")), 200);
  EXPECT_EQ(records().size(), 1u);
}

TEST(AccessLabels, ByExactPath) {
  EXPECT_EQ(accessLabel("/ws", "12"), "看模擬器 #12");
  EXPECT_EQ(accessLabel("/ws", ""), "看模擬器");
  // The path must match exactly, including case and a trailing slash; an empty label means the
  // access is not recorded.
  EXPECT_EQ(accessLabel("/ws/", "1"), "");
  EXPECT_EQ(accessLabel("/API/power", ""), "");
  EXPECT_EQ(accessLabel("/wsaudio", ""), "");
}

}  // namespace
}  // namespace host::test
