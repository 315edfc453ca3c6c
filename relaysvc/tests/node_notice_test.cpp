#include <gtest/gtest.h>

#include "node_notice.h"

namespace relay {
namespace {

TEST(NodeNotice, ReadsWhatTheOtherNodesWriteAndRefusesTheRest) {
  auto back = parseNodeNotice(writeNodeNotice({"h1", R"({"t":"open","sid":"a.1"})", {"t1", "t2"}}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hostId, "h1");
  EXPECT_EQ(back->msg, R"({"t":"open","sid":"a.1"})");
  EXPECT_EQ(back->tokens, (std::vector<std::string>{"t1", "t2"}));

  std::string many = "{\"tokens\":[";
  for (size_t i = 0; i <= kNodeNoticeTokens; ++i) many += (i ? ",\"t\"" : "\"t\"");
  many += "]}";
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"hostId":"h","unknown":[1]})", true},
      {"", false},
      {"[]", false},
      {R"({"hostId":7})", false},
      {R"({"msg":{"t":"open"}})", false},
      {R"({"tokens":"t1"})", false},
      {R"({"tokens":["t1",2]})", false},
      {many, false},
      {"{\"msg\":\"" + std::string(kNodeNoticeBytes, 'x') + "\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNodeNotice(c.body).has_value(), c.ok) << c.body.substr(0, 60);
}

}  // namespace
}  // namespace relay
