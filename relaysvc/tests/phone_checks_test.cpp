/*
 * Checks the small decisions made on a phone's request and on a tunnel's messages, with plain
 * strings and no server. For a request these are splitting the target into host id and path,
 * refusing paths by role, and rewriting the query. For a tunnel they are recognising the head and
 * the end.
 */
#include <gtest/gtest.h>

#include "phone_checks.h"
#include "tunnel_reply.h"

namespace relay {
namespace {

// Paths are matched by exact name or by directory: /local/ is closed even to the owner, while
// /local and /relayx pass. The viewer is told that only the owner may reboot, not the general
// view-only text.
TEST(PhoneChecks, PathsRefusedByRole) {
  const std::string forbidden = "forbidden\n";
  const std::string viewText = R"({"ok":false,"msg":"朋友分享（只能看）不能做這個"})";
  const std::string ownerText = R"({"ok":false,"msg":"只有電腦主人可以重新開機"})";
  struct Case {
    const char* path;
    const char* role;
    int status;  // 0: goes on
    std::string body;
  } cases[] = {
      {"/relay", "owner", 403, forbidden},
      {"/deskdiag", "owner", 403, forbidden},
      {"/local/manage", "owner", 403, forbidden},
      {"/local/", "control", 403, forbidden},
      {"/local", "owner", 0, ""},
      {"/relayx", "owner", 0, ""},
      {"/ws", "view", 0, ""},
      {"/wsdesk", "view", 0, ""},
      {"/api/files", "view", 403, viewText},
      {"/api/power", "view", 403, viewText},
      {"/api/emuact", "view", 403, viewText},
      {"/api/apk", "view", 403, viewText},
      {"/api/pull", "control", 0, ""},
      {"/api/reboot", "view", 403, ownerText},
      {"/api/reboot", "control", 403, ownerText},
      {"/api/reboot", "owner", 0, ""},
  };
  for (const auto& c : cases) {
    auto refusal = pathRefusal(c.path, c.role);
    // A missing refusal is mapped to 0, which lets one column cover both outcomes.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.path << " " << c.role;
    if (refusal) {
      EXPECT_EQ(refusal->body, c.body) << c.path;
      EXPECT_EQ(refusal->contentType, c.body == forbidden ? "text/plain; charset=utf-8" : "application/json");
    }
  }
}

// Parameters whose decoded name is k are dropped, then the admitted token is appended. With
// "i=1&&k=" the empty piece goes too, leaving "i=1&k=mine"; "kk=1" stays because the whole name
// must match.
TEST(PhoneChecks, TheHostSeesOnlyTheAdmittedToken) {
  struct Case {
    const char* query;
    const char* expected;
  } cases[] = {
      {"", "k=mine"},
      {"i=3", "i=3&k=mine"},
      {"k=friend&i=3", "i=3&k=mine"},
      {"i=3&k=a&k=b", "i=3&k=mine"},
      {"%6B=friend&i=1", "i=1&k=mine"},
      {"k", "k=mine"},
      {"kk=1&i=2", "kk=1&i=2&k=mine"},
      {"i=1&&k=", "i=1&k=mine"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteQuery(c.query, "mine"), c.expected) << c.query;
}

TEST(PhoneChecks, SplitsHostIdAndPath) {
  std::string id, rest;
  EXPECT_TRUE(splitPhonePath("/h/abc/ws", id, rest));
  EXPECT_EQ(id, "abc");
  EXPECT_EQ(rest, "/ws");
  EXPECT_TRUE(splitPhonePath("/h/abc/", id, rest));
  EXPECT_EQ(rest, "/");
  // The rest must begin with a slash and the id must not be empty, so "/h/abc" and "/h//ws" both
  // fail.
  for (const char* bad : {"/h/abc", "/h//ws", "/x/abc/ws", "/h"}) EXPECT_FALSE(splitPhonePath(bad, id, rest)) << bad;
}

}  // namespace
}  // namespace relay

namespace relay {
namespace {

// The \r\n in the raw string is a JSON escape and becomes a real line break only after parsing, so
// the decoded ctype is what must be checked. A numeric 200 passes, the string "200" does not.
TEST(TunnelReply, AHeadCarriesAStatusAReplyCanHaveAndNoHeaderBreak) {
  struct Case {
    const char* text;
    bool binary;
    int status;  // 0: no head
  } cases[] = {
      {R"({"t":"head","status":200,"ctype":"text/html"})", false, 200},
      {R"({"t":"head","status":599})", false, 599},
      {R"({"t":"head","status":200})", true, 0},
      {R"({"t":"head","status":1000})", false, 0},
      {R"({"t":"head","status":99})", false, 0},
      {R"({"t":"head","status":"200"})", false, 0},
      {R"({"t":"head","status":200,"ctype":"text/html\r\nSet-Cookie: a=b"})", false, 0},
      {R"({"t":"end"})", false, 0},
      {"not json", false, 0},
  };
  for (const auto& c : cases) {
    auto head = parseTunnelHead(c.text, c.binary);
    EXPECT_EQ(head ? head->status : 0, c.status) << c.text;
  }
  EXPECT_TRUE(isTunnelEnd(R"({"t":"end"})", false));
  // The frame type separates control from body: the same bytes end the reply as text but are
  // content as binary.
  EXPECT_FALSE(isTunnelEnd(R"({"t":"end"})", true)) << "a body piece that happens to read like the end";
}

}  // namespace
}  // namespace relay
