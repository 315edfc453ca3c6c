// The add-on upkeep with a running game: the game window stand-in run from a game folder, found through the
// desktop's own window list.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "base/strings.h"
#include "game/addon_update.h"
#include "game/game_fixture.h"
#include "game/game_routes.h"
#include "game/game_server.h"
#include "support/wowstrip.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class FnpWatchTest : public test::GameTest {
 protected:
  void SetUp() override {
    if (std::string why = test::noStandInDisplay(); !why.empty()) GTEST_SKIP() << why;
    GameTest::SetUp();
    // Has to follow GameTest::SetUp, which installs the list that tests fill by hand.
    setGameImageSource(nullptr);  // the real window list
    gameTimes().manifestBase = server_.base();
    gameTimes().reloadWatch = 200ms;
  }
  void serve(const std::string& version) {
    std::string bytes = test::fnpPackage(version);
    server_.setPackage(bytes);
    server_.setManifest(test::fnpManifestFor(server_, version, bytes));
  }
  std::string call(const std::string& method, const std::string& path) { return routes_.call(method, path).body; }
  // The watcher thread may change the flag at the same moment, so it is read under the lock.
  bool pending() {
    std::lock_guard lock(fnpLock);
    return fnpCurrent().pending;
  }
  // Whether the watcher drops the pending reload; generous, since it only has to happen at all.
  bool pendingDropped() {
    // Looks every 20 ms for up to 5 s and returns at the first sight of the drop, so a passing run
    // does not wait out the limit.
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      if (!pending()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return !pending();
  }

  test::GameServer server_;
  test::RouteServer routes_{test::fnpRouter()};
};

TEST_F(FnpWatchTest, RunningGameIsKnownAndItsPendingReloadEndsWithItOrOnAcknowledgement) {
  std::string root = makeRoot("_retail_");
  test::WowStrip game({"--at", "100,100"}, platform::joinPath(root, std::string("Wow") + platform::exeSuffix));
  ASSERT_TRUE(game.ok()) << game.error();
  EXPECT_EQ(call("GET", "/api/fnp"),
            R"({"beta":false,"err":"","installed":"","latest":"","notes":"","ok":true,"pendVer":"","pending":false,)"
            R"("roots":[{"root":"_retail_","ver":"","running":true}]})"
            "\n");
  // Asking for the state also saved the running game's root, which is why it is still listed after
  // the game has quit.
  EXPECT_TRUE(contains(platform::readFile(dataFile("wowdirs.json")).value, jsonWrite(Json(root))));

  // Declared after game, so it is destroyed first: the jthread asks for a stop and joins while the
  // fixture's servers still exist.
  std::jthread watcher([](std::stop_token stop) { fnpWatch(stop); });
  serve("2.0");
  EXPECT_EQ(call("POST", "/api/fnp/install"), R"({"changed":1,"latest":"2.0","ok":true,"pending":true})" "\n");
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("pendVer":"2.0","pending":true)"));
  // The watcher leaves it while the game runs.
  std::this_thread::sleep_for(3 * gameTimes().reloadWatch);
  // Three watch periods of 200 ms have passed, time enough for the watcher to have looked.
  EXPECT_TRUE(pending());
  EXPECT_EQ(call("GET", "/api/fnp/ack"), "{\"ok\":true}\n");
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("pendVer":"2.0","pending":false)"));

  // A newer version is needed here: the root already has 2.0, and installing that again would
  // change nothing and raise no pending reload.
  serve("2.1");
  EXPECT_EQ(call("POST", "/api/fnp/install"), R"({"changed":1,"latest":"2.1","ok":true,"pending":true})" "\n");
  game.quit();
  EXPECT_TRUE(pendingDropped());
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("roots":[{"root":"_retail_","ver":"2.1"}])"));
}

}  // namespace
}  // namespace host
