/*
 * Runs the add-on error upload against real files in a temporary game folder and a loopback
 * server. A test typically saves a file, calls addErrPass and compares the returned count with the
 * requests the server kept. Two records decide what is sent: the memory object knows which file
 * times were already seen, and adderr_state.json keeps the keys of sent errors across a restart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/json.h"
#include "base/strings.h"
#include "game/adderr.h"
#include "game/game_fixture.h"
#include "game/game_server.h"
#include "support/log_capture.h"

namespace host {
namespace {

// Both records have the same key, "x|5", made of e and t0. Only the first is marked ok = 1, and
// its escaped quotes and angle brackets show how text is carried over into JSON.
const char* kTwoBlocks = R"(FernpostDB = { ["errors"] = {
  { ["e"] = "x", ["t0"] = 5, ["t"] = 100, ["n"] = 1, ["ok"] = 1, ["m"] = "say \"hi\"", ["v"] = "1.0", ["c"] = "<c>" },
  { ["e"] = "x", ["t0"] = 5, ["t"] = 101, ["n"] = 2, ["ok"] = 0 },
} })";

class AddErrTest : public test::GameTest {
 protected:
  void SetUp() override {
    // The base class must go first: it points the data folder at a private one, and dataFile below
    // resolves against that.
    GameTest::SetUp();
    root_ = makeRoot("_retail_");
    ASSERT_FALSE(platform::writeFile(dataFile("wowdirs.json"), jsonWrite(Json(std::vector<std::string>{root_}))));
    // "H" comes back as hostId in the report body and "s" as the bearer token.
    setRelayCurrent({server_.url("/relay"), "H", "s"});
  }
  std::string savedVariables(const std::string& account) const {
    std::string path = root_;
    for (const std::string& part : {std::string("WTF"), std::string("Account"), account, std::string("SavedVariables"),
                                    std::string("Fernpost.lua")})
      path = platform::joinPath(path, part);
    return path;
  }
  // Writes the file and moves its modification time on, as the game's next save would (whole seconds: the
  // Windows runtime's setter keeps no fraction).
  void save(const std::string& account, const std::string& text) {
    std::string path = savedVariables(account);
    writeFileAt(path, text);
    auto p = std::filesystem::u8path(path);
    // The step grows with each save, so two saves within one second still get different times: one
    // second ahead, then two.
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(++bumps_));
  }

  std::string root_;
  int bumps_ = 0;
  test::GameServer server_;
};

TEST_F(AddErrTest, SendsNewReportableRecordsOnce) {
  save("ACC1", kTwoBlocks);
  test::LogCapture log;
  addErrMemory memory;
  EXPECT_EQ(addErrPass(memory), 1);
  ASSERT_EQ(server_.reports().size(), 1u);
  // One item goes out, since the second record has ok = 0.
  EXPECT_EQ(server_.reports()[0],
            R"({"hostId":"H","items":[{"t":100,"t0":5,"n":1,"v":"1.0","m":"say \"hi\"","c":"\u003cc\u003e","e":"x"}]})");
  EXPECT_EQ(server_.reportPaths()[0], "/relay/api/adderr application/json Bearer s");
  EXPECT_EQ(platform::readFile(dataFile("adderr_state.json")).value, R"({"x|5":true})");
  EXPECT_TRUE(log.has("插件錯誤回報：送出 1 筆（" + savedVariables("ACC1") + "）"));

  // The same file changed but with nothing new, and a restart: nothing more goes out.
  save("ACC1", std::string(kTwoBlocks) + "\n");
  // The newer time makes the file be read again; the remembered key "x|5" is what holds the record
  // back.
  EXPECT_EQ(addErrPass(memory), 0);
  addErrMemory restarted;
  // A fresh memory has seen no file, so only the keys loaded from disk prevent a second report.
  restarted.sent = loadSentErrors();
  EXPECT_EQ(addErrPass(restarted), 0);
  EXPECT_EQ(server_.reports().size(), 1u);
}

TEST_F(AddErrTest, ARefusedReportWaitsForTheFileToChange) {
  save("ACC1", kTwoBlocks);
  server_.setReportStatus(500);
  addErrMemory memory;
  EXPECT_EQ(addErrPass(memory), 0);
  EXPECT_EQ(addErrPass(memory), 0);
  EXPECT_EQ(server_.reports().size(), 1u);  // the unchanged file is not read again
  // A refused record must not be stored as sent, or it would never be tried again.
  EXPECT_FALSE(platform::fileExists(dataFile("adderr_state.json")));
  server_.setReportStatus(200);
  // The server would accept now, but the file's time is still the one already seen.
  EXPECT_EQ(addErrPass(memory), 0);
  // The same text with a newer time is enough for another try.
  save("ACC1", kTwoBlocks);
  EXPECT_EQ(addErrPass(memory), 1);
  EXPECT_EQ(server_.reports().size(), 2u);
}

TEST_F(AddErrTest, OneReportPerFileAndATrailingSlashIsDropped) {
  setRelayCurrent({server_.url("/relay/"), "H", "s"});
  save("B", R"({ ["e"] = "b", ["t0"] = 1, ["ok"] = 1 })");
  save("A", R"({ ["e"] = "a", ["t0"] = 1, ["ok"] = 1 } { ["e"] = "a2", ["t0"] = 1, ["ok"] = 1 })");
  save("C", R"({ ["e"] = "c", ["t0"] = 1, ["ok"] = 2 })");
  addErrMemory memory;
  // The count is of records, not requests: two from A and one from B. C's record has ok = 2 and
  // stays behind.
  EXPECT_EQ(addErrPass(memory), 3);
  auto reports = server_.reports();
  ASSERT_EQ(reports.size(), 2u);
  // B was saved first, yet A's report comes first.
  EXPECT_TRUE(contains(reports[0], R"("e":"a")") && contains(reports[0], R"("e":"a2")"));
  EXPECT_TRUE(contains(reports[1], R"("e":"b")"));
  for (const auto& path : server_.reportPaths()) EXPECT_EQ(path, "/relay/api/adderr application/json Bearer s");
  // Keys are in byte order, and "2" sorts before "|", so "a2|1" precedes "a|1".
  EXPECT_EQ(platform::readFile(dataFile("adderr_state.json")).value, R"({"a2|1":true,"a|1":true,"b|1":true})");
}

TEST_F(AddErrTest, NothingWithoutRegistrationOrWhenSwitchedOff) {
  save("ACC1", kTwoBlocks);
  setRelayCurrent({server_.url("/relay"), "", ""});
  addErrMemory memory;
  EXPECT_EQ(addErrPass(memory), 0);
  EXPECT_TRUE(memory.seenMods.empty());  // not even read
  setRelayCurrent({server_.url("/relay"), "H", "s"});
  // The file's presence is the switch; its content is empty.
  ASSERT_FALSE(platform::writeFile(addErrOffPath(), ""));
  EXPECT_FALSE(addErrEnabled());
  EXPECT_EQ(addErrPass(memory), 0);
  EXPECT_TRUE(memory.seenMods.empty());
  EXPECT_TRUE(server_.reports().empty());
  ASSERT_FALSE(platform::removeFile(addErrOffPath()));
  EXPECT_TRUE(addErrEnabled());
  // The skipped passes left no file time in memory, so the waiting record goes out without another
  // save.
  EXPECT_EQ(addErrPass(memory), 1);
}

TEST_F(AddErrTest, ABrokenStateFileCountsAsEmpty) {
  // JSON cut short, an array in place of an object, and an empty file.
  for (const char* text : {"{\"x|5\":tr", "[\"x|5\"]", ""}) {
    writeFileAt(dataFile("adderr_state.json"), text);
    EXPECT_TRUE(loadSentErrors().empty()) << text;
  }
  writeFileAt(dataFile("adderr_state.json"), R"({"x|5":true,"y|1":true})");
  EXPECT_EQ(loadSentErrors(), (std::set<std::string>{"x|5", "y|1"}));
}

}  // namespace
}  // namespace host
