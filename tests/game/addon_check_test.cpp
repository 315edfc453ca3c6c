/*
 * Runs the add-on upkeep end to end over loopback HTTP. Tests lay out game roots, name them in the
 * known-roots file, serve a manifest and a package, then call fnpCheck or a route and read back
 * the result. The outcome shows in the returned value, in the files under the roots and in the
 * shared fnpCurrent() state, which is read under fnpLock. Roots and served bodies have to be in
 * place before the check, because it reads both while it runs. The route tests reuse the same
 * fixture and put a second loopback server in front of the handlers.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/strings.h"
#include "crypto/sha256.h"
#include "game/addon_install.h"
#include "game/addon_update.h"
#include "game/addon_version.h"
#include "game/game_fixture.h"
#include "game/game_routes.h"
#include "game/game_server.h"
#include "net/http_client.h"
#include "support/log_capture.h"
#include "support/zip_writer.h"

namespace host {
namespace {

class FnpCheckTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Set after GameTest::SetUp, which saves the timings first. In the other order this server's
    // address would be saved and then restored as if it were the normal base.
    gameTimes().manifestBase = server_.base();
  }
  // The known-roots file is how roots reach the upkeep in these tests.
  void knowRoots(const std::vector<std::string>& roots) {
    // writeFile returns an error that is true on failure, hence ASSERT_FALSE. A failed assertion
    // leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(platform::writeFile(dataFile("wowdirs.json"), jsonWrite(Json(roots))));
  }
  // An empty installedToc writes no file, so the root counts as having no add-on and reads back as
  // version "". A file without a version line reads back as "?" instead. With nested set, the file
  // goes one Fernpost folder deeper.
  std::string addRoot(const std::string& name, const std::string& installedToc, bool nested = false) {
    std::string root = makeRoot(name);
    if (!installedToc.empty()) {
      std::string dir = fnpAddonDir(root);
      if (nested) dir = platform::joinPath(dir, "Fernpost");
      writeFileAt(platform::joinPath(dir, "Fernpost.toc"), installedToc);
    }
    return root;
  }
  // Manifest and package are made from the same bytes, so the digest matches and the check gets as
  // far as installing.
  void serve(const std::string& version) {
    std::string bytes = test::fnpPackage(version);
    server_.setPackage(bytes);
    server_.setManifest(test::fnpManifestFor(server_, version, bytes));
  }
  test::GameServer server_;
};

// With 2.0 on offer, 1.0 and 1.1 are older and get replaced. The nested root already has 2.0 but
// is rewritten because of its layout. The flat 2.0 root has nothing to gain, "?" and "1.2-dev" are
// not replaceable, and the root without the add-on waits for a forced check.
TEST_F(FnpCheckTest, UpdatesOlderAndNestedRootsWithOneDownload) {
  std::string older = addRoot("_retail_", test::fnpToc("1.0"));
  std::string older2 = addRoot("_classic_", test::fnpToc("1.1"));
  std::string nested = addRoot("_ptr_", test::fnpToc("2.0"), true);
  std::string same = addRoot("_beta_", test::fnpToc("2.0"));
  std::string unknown = addRoot("_xptr_", "## Title: none\n");
  std::string dev = addRoot("_dev_", test::fnpToc("1.2-dev"));
  std::string missing = addRoot("_anniv_", "");
  knowRoots({older, older2, nested, same, unknown, dev, missing});
  serve("2.0");
  test::LogCapture log;

  fnpCheckResult result = fnpCheck(false);
  EXPECT_FALSE(result.err) << result.err.text();
  // The vectors compare in order, so this also fixes that updated follows the order of the
  // known-roots file.
  EXPECT_EQ(result.updated, (std::vector<std::string>{older, older2, nested}));
  // Three roots change from a single download: the package is fetched once per check, not once per
  // root.
  EXPECT_EQ(server_.packageRequests(), 1);
  for (const auto& r : {older, older2, nested, same}) EXPECT_EQ(fnpInstalled(r).version, "2.0") << r;
  EXPECT_FALSE(fnpInstalled(nested).nested);
  EXPECT_FALSE(platform::fileExists(fnpBackupDir(nested)));  // a nested install keeps no backup
  EXPECT_TRUE(platform::fileExists(fnpBackupDir(older)));
  EXPECT_EQ(fnpInstalled(unknown).version, "?");
  EXPECT_EQ(fnpInstalled(dev).version, "1.2-dev");
  EXPECT_EQ(fnpInstalled(missing).version, "");
  EXPECT_TRUE(log.has("遊戲介面 1.0 → 2.0（" + older + "）"));

  // Forced: the missing one is installed too; "?" and 1.2-dev still stay.
  result = fnpCheck(true);
  // The first pass left four roots flat at 2.0, so even a forced check finds only the missing one
  // to change.
  EXPECT_EQ(result.updated, (std::vector<std::string>{missing}));
  EXPECT_TRUE(log.has("遊戲介面 （未安裝） → 2.0（" + missing + "）"));
  EXPECT_EQ(fnpInstalled(unknown).version, "?");
  EXPECT_EQ(fnpInstalled(dev).version, "1.2-dev");
  std::lock_guard lock(fnpLock);
  EXPECT_EQ(fnpCurrent().latest.Version, "2.0");
  EXPECT_EQ(fnpCurrent().err, "");
}

// Each failure must leave the 1.0 install alone, return an error and store the exact text for the
// phone. The prefix of that text tells which stage failed: fetching the manifest, downloading or
// installing.
TEST_F(FnpCheckTest, FailuresAreRecordedForThePhone) {
  std::string root = addRoot("_retail_", test::fnpToc("1.0"));
  knowRoots({root});
  std::string good = test::fnpPackage("2.0");
  // An empty manifest makes the server answer 404. In the mismatch case one extra byte is served
  // after the digest was taken. The package without a table of contents carries a correct digest,
  // so it passes the download and fails only on installing.
  struct Case {
    const char* what;
    std::string manifest;
    std::string served;
    const char* err;
  } cases[] = {
      {"no manifest", "", good, "拿不到版本資訊：HTTP 404"},
      {"manifest without url", R"({"version":"2.0"})", good, "拿不到版本資訊：版本檔格式不對"},
      {"manifest not json", "<html>", good, "拿不到版本資訊：版本檔格式不對"},
      {"version of the wrong type", R"({"version":2,"url":"x"})", good, "拿不到版本資訊：版本檔格式不對"},
      {"digest mismatch", test::fnpManifestFor(server_, "2.0", good), good + "x", "下載失敗：檔案驗證失敗"},
      {"plain http without digest",
       jsonWrite(Json{{"version", "2.0"}, {"url", server_.url("/pkg.zip")}, {"sha256", ""}}), good,
       "下載失敗：檔案驗證失敗"},
      {"package without toc", test::fnpManifestFor(server_, "2.0", test::zipArchive({{"Fernpost/a.lua", "a"}})),
       test::zipArchive({{"Fernpost/a.lua", "a"}}), "更新失敗：壓縮檔裡沒有 Fernpost.toc"},
  };
  for (const auto& c : cases) {
    server_.setManifest(c.manifest);
    server_.setPackage(c.served);
    fnpCheckResult result = fnpCheck(false);
    EXPECT_TRUE(result.err) << c.what;
    EXPECT_TRUE(result.updated.empty()) << c.what;
    EXPECT_EQ(fnpInstalled(root).version, "1.0") << c.what;
    // The guard ends with the loop body, so the lock is free again before the next fnpCheck.
    std::lock_guard lock(fnpLock);
    EXPECT_EQ(fnpCurrent().err, c.err) << c.what;
  }
}

TEST_F(FnpCheckTest, BetaSwitchPicksTheBetaManifest) {
  std::string root = addRoot("_retail_", test::fnpToc("1.0"));
  knowRoots({root});
  // Only the beta bytes are served. Had the release manifest been picked, its digest would not
  // match them and the root would stay at 1.0.
  std::string release = test::fnpPackage("1.5"), beta = test::fnpPackage("1.6b");
  server_.setPackage(beta);
  server_.setManifest(test::fnpManifestFor(server_, "1.5", release), test::fnpManifestFor(server_, "1.6b", beta));
  // The file is empty: its presence alone turns the switch on.
  ASSERT_FALSE(platform::writeFile(dataFile("fnp_beta"), ""));
  EXPECT_TRUE(fnpBeta());
  fnpCheck(false);
  EXPECT_EQ(fnpInstalled(root).version, "1.6b");
}

TEST_F(FnpCheckTest, PackagesOverTheCapAreCutBeforeTheDigest) {
  std::string root = addRoot("_retail_", test::fnpToc("1.0"));
  knowRoots({root});
  std::string bytes = test::fnpPackage("2.0");
  serve("2.0");
  // One byte less than the package is enough to cut the download. The digest of the shortened
  // bytes cannot match, so the recorded error is the verification one and not a separate message
  // about size.
  gameTimes().packageMax = bytes.size() - 1;
  fnpCheck(false);
  std::lock_guard lock(fnpLock);
  EXPECT_EQ(fnpCurrent().err, "下載失敗：檔案驗證失敗");
}

// The routes as a phone reaches them.
class FnpRoutesTest : public FnpCheckTest {
 protected:
  // Gives only the body. RouteServer::call has by then checked that a reply came and that its type
  // is JSON, but the status is dropped.
  std::string call(const std::string& method, const std::string& path) { return routes_.call(method, path).body; }
  test::RouteServer routes_{test::fnpRouter()};
};

TEST_F(FnpRoutesTest, InstallNeedsPostAndAGameFolder) {
  // Bodies are compared whole, and the two refusals end without a newline while the successful
  // replies end with one.
  EXPECT_EQ(call("GET", "/api/fnp/install"), R"({"ok":false,"msg":"要用 POST"})");
  EXPECT_EQ(call("POST", "/api/fnp/install"),
            R"({"ok":false,"msg":"找不到魔獸資料夾：請先在這台電腦打開一次遊戲，再按一次"})");
  // The install is refused before anything is fetched, so having no game folder costs no request.
  EXPECT_EQ(server_.manifestRequests(), 0);
  // With no root known, "roots" is null and not an empty list; a reader of this reply has to
  // accept both null and an array.
  EXPECT_EQ(call("GET", "/api/fnp"),
            R"({"beta":false,"err":"","installed":"","latest":"","notes":"","ok":true,"pendVer":"","pending":false,"roots":null})"
            "\n");
}

TEST_F(FnpRoutesTest, InstallIntoARunningGameIsPendingUntilAcknowledged) {
  std::string idle = addRoot("_classic_", test::fnpToc("1.0"));
  std::string running = addRoot("_retail_", "");
  knowRoots({idle});
  // The running root is not in the known-roots file; it is found only through the folder of this
  // program path.
  test::setRunningGames({platform::joinPath(running, "Wow.exe")});
  serve("2.0");
  // Both roots count as changed: 1.0 is older than 2.0, and the running root had no add-on, which
  // an install through the route fills in as a forced check does.
  EXPECT_EQ(call("POST", "/api/fnp/install"), R"({"changed":2,"latest":"2.0","ok":true,"pending":true})" "\n");
  EXPECT_EQ(call("GET", "/api/fnp"),
            R"({"beta":false,"err":"","installed":"2.0","latest":"2.0","notes":"notes","ok":true,"pendVer":"2.0",)"
            R"("pending":true,"roots":[{"root":"_classic_","ver":"2.0"},{"root":"_retail_","ver":"2.0","running":true}]})"
            "\n");
  // The running game's root was written to the known roots.
  EXPECT_TRUE(contains(platform::readFile(dataFile("wowdirs.json")).value, "_retail_"));
  // Acknowledging works with GET, unlike installing, which insists on POST.
  EXPECT_EQ(call("GET", "/api/fnp/ack"), "{\"ok\":true}\n");
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("pending":false)"));
}

TEST_F(FnpRoutesTest, InstalledVersionPrefersTheRunningGame) {
  std::string first = addRoot("_classic_", test::fnpToc("1.0"));
  std::string nested = addRoot("_ptr_", test::fnpToc("1.5"), true);
  std::string running = addRoot("_retail_", test::fnpToc("1.2"));
  knowRoots({first, nested, running});
  // Without a running game the first root in the file decides, not the highest version: 1.0 is
  // reported although the nested root has 1.5.
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("installed":"1.0")"));
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"({"root":"_ptr_","ver":"1.5","nested":true})"));
  test::setRunningGames({platform::joinPath(running, "Wow.exe")});
  EXPECT_TRUE(contains(call("GET", "/api/fnp"), R"("installed":"1.2")"));
}

// Sets the flag by hand and calls fnpReloadCheck directly, so no install, watcher thread or
// waiting is involved. The inner blocks release fnpLock before each call.
TEST_F(FnpCheckTest, PendingClearsOnceNoGameRuns) {
  {
    std::lock_guard lock(fnpLock);
    fnpCurrent().pending = true;
  }
  test::setRunningGames({platform::joinPath(rootsFolder(), "_retail_/Wow.exe")});
  fnpReloadCheck();
  {
    std::lock_guard lock(fnpLock);
    EXPECT_TRUE(fnpCurrent().pending);
  }
  test::setRunningGames({});
  fnpReloadCheck();
  std::lock_guard lock(fnpLock);
  EXPECT_FALSE(fnpCurrent().pending);
}

}  // namespace
}  // namespace host
