#include <gtest/gtest.h>

#include <map>

#include "base/json.h"

namespace host {
namespace {

// Sample record whose list has three states: std::nullopt, an empty vector and a filled one.
struct item {
  int I = 0;
  std::string Name;
  JsonList<int> Ids;
};

Json toJson(const item& it) { return Json{{"i", it.I}, {"name", it.Name}, {"ids", it.Ids}}; }

// Members given as pairs stay in the order written, so "z" precedes "a". A std::map iterates by
// byte value, so "Mid" comes before "alpha" because 'M' is 0x4D and 'a' is 0x61.
TEST(JsonWrite, RecordsKeepFieldOrderMapsAreSorted) {
  std::map<std::string, int> m{{"zeta", 1}, {"alpha", 2}, {"Mid", 3}};
  Json v{{"z", 1}, {"a", m}};
  EXPECT_EQ(jsonWrite(v), R"({"z":1,"a":{"Mid":3,"alpha":2,"zeta":1}})");
}

TEST(JsonWrite, MarkupCharactersAreEscapedInKeysAndValues) {
  Json v{{"<k>", "a<b>&c"}};
  EXPECT_EQ(jsonWrite(v), R"({"\u003ck\u003e":"a\u003cb\u003e\u0026c"})");
}

TEST(JsonWrite, ListNeverCreatedIsNullEmptyListIsEmpty) {
  item absent{1, "x", std::nullopt};
  item empty{2, "y", std::vector<int>{}};
  item filled{3, "z", std::vector<int>{4, 5}};
  EXPECT_EQ(jsonWrite(toJson(absent)), R"({"i":1,"name":"x","ids":null})");
  EXPECT_EQ(jsonWrite(toJson(empty)), R"({"i":2,"name":"y","ids":[]})");
  EXPECT_EQ(jsonWrite(toJson(filled)), R"({"i":3,"name":"z","ids":[4,5]})");
}

// The byte 0xFF never occurs in UTF-8. It is written as U+FFFD, the bytes EF BF BD, instead of
// making the write fail.
TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(jsonWrite(Json(std::string("a\xff"))), "\"a\xef\xbf\xbd\"");
}

TEST(JsonRead, MemberNamesMatchWithoutLetterCase) {
  auto doc = jsonRead(R"({"HostID":"h1","SECRET":"s","other":{"x":1},"n":7})");
  ASSERT_TRUE(doc.ok());
  std::string hostId, secret;
  int n = 0;
  EXPECT_TRUE(jsonField(doc.value, "hostId", hostId));
  EXPECT_TRUE(jsonField(doc.value, "secret", secret));
  EXPECT_TRUE(jsonField(doc.value, "N", n));
  EXPECT_EQ(hostId, "h1");
  EXPECT_EQ(secret, "s");
  EXPECT_EQ(n, 7);
}

// The variant "T" stands first in the text, so a lookup that stopped at the first match ignoring
// case would return "upper".
TEST(JsonRead, ExactNameWinsOverCaseVariant) {
  auto doc = jsonRead(R"({"T":"upper","t":"lower"})");
  ASSERT_TRUE(doc.ok());
  std::string t;
  ASSERT_TRUE(jsonField(doc.value, "t", t));
  EXPECT_EQ(t, "lower");
}

// Null, a wrong type and an absent name all give false, so a caller can preset a default and
// ignore the result.
TEST(JsonRead, MissingNullAndWrongTypeLeaveValueAlone) {
  auto doc = jsonRead(R"({"a":null,"b":"text"})");
  ASSERT_TRUE(doc.ok());
  int v = 42;
  EXPECT_FALSE(jsonField(doc.value, "a", v));
  EXPECT_FALSE(jsonField(doc.value, "b", v));
  EXPECT_FALSE(jsonField(doc.value, "c", v));
  EXPECT_EQ(v, 42);
}

TEST(JsonRead, FractionalNumbersBecomeIntegersOnlyInsideTheirRange) {
  struct Case {
    const char* text;
    bool read;
    long long want;
  } cases[] = {{"7.9", true, 7}, {"-2.5", true, -2}, {"2147483647.0", true, 2147483647},
               {"2147483648.0", false, 0}, {"-2147483649.0", false, 0}, {"-2e108", false, 0}, {"1e300", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = jsonRead(std::string(R"({"n":)") + c.text + "}");
    ASSERT_TRUE(doc.ok());
    int n = 42;
    EXPECT_EQ(jsonField(doc.value, "n", n), c.read);
    EXPECT_EQ(n, c.read ? c.want : 42);
  }
  auto doc = jsonRead(R"({"u":-1.5,"big":1.8446744073709552e19})");
  ASSERT_TRUE(doc.ok());
  std::uint64_t u = 5;
  EXPECT_FALSE(jsonField(doc.value, "u", u));
  EXPECT_FALSE(jsonField(doc.value, "big", u));
  EXPECT_EQ(u, 5u);
}

TEST(JsonRead, RejectsBrokenAndTrailingText) {
  for (const char* bad : {"", "{", "{\"a\":1} x", "[1,]", "nul"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(jsonRead(bad).ok());
  }
}

// The explicit length 5 keeps the zero byte and the 'x' after it; without it the string would end
// at "nul".
TEST(JsonEsc, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain 文字", "plain 文字"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir", "C:\\\\dir"},
      {"line\nnext\ttab", "line\\nnext\\ttab"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonEsc(c.in), c.out);
    // Whatever goes in comes back out when put between quotes.
    auto back = jsonRead("\"" + jsonEsc(c.in) + "\"");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value.get<std::string>(), c.in);
  }
}

}  // namespace
}  // namespace host
