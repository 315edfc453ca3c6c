#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/json.h"
#include "net/http_client.h"
#include "net/http_date.h"
#include "net/server_fixture.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "raw_http.h"
#include "scoped_server_waits.h"
#include "stalled_client.h"
#include "stream/files/files.h"
#include "test_folder.h"

namespace host {
namespace {

#ifdef _WIN32
constexpr const char* kHomeVar = "USERPROFILE";
#else
constexpr const char* kHomeVar = "HOME";
#endif

// A home folder of the test's own, with the handlers served on a loopback port; each handler run is
// counted when it has returned.
class PcFilesTest : public testing::Test {
 protected:
  // The handlers find the user's folders through this variable, so it is set before a test sends
  // its first request. Both folders exist from the start, which lets a test list them while they
  // are empty.
  void SetUp() override {
    saved_ = platform::getEnv(kHomeVar);
    platform::setEnv(kHomeVar, home.path());
    home.makeDirs("Desktop");
    home.makeDirs("Downloads");
  }
  // A variable that was not set before comes back as an empty string.
  void TearDown() override { platform::setEnv(kHomeVar, saved_.value_or("")); }

  // Joins up to three parts below the test's home; empty parts are left out.
  std::string homePath(const std::string& a, const std::string& b = "", const std::string& c = "") const {
    std::string p = platform::joinPath(home.path(), a);
    if (!b.empty()) p = platform::joinPath(p, b);
    if (!c.empty()) p = platform::joinPath(p, c);
    return p;
  }

  net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "",
                      std::map<std::string, std::string> headers = {}) {
    // Gives up after 20 seconds. A failed request is recorded as a test failure, but the test goes
    // on with whatever value the reply holds.
    auto reply = net::httpDo({method, server.url(target), std::move(headers), body, std::chrono::seconds(20)});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    return reply.value;
  }

  std::vector<std::string> uploadedNames() const {
    std::vector<std::string> names;
    auto list = platform::listDir(homePath("Downloads", "Corvane"));
    for (const auto& e : list.value) names.push_back(e.name);
    // Sorted by byte, so expected lists have capitals before small letters, and "a.tar (1).gz"
    // before "a.tar.gz" because a space sorts before a dot.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits until n handler runs have returned.
  bool handlersDone(int n) {
    // Waits at most 500 × 10 ms, about 5 s, and then reports whether the count was reached.
    for (int i = 0; i < 500 && done_.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done_.load() >= n;
  }

  test::TempFolder home;
  std::optional<std::string> saved_;
  std::atomic<int> done_{0};
  // Declared last and so destroyed first: its handlers use the counter above, which has to outlive
  // them.
  net::TestServer server{[this](net::Response& w, net::Request& r) {
    if (r.path() == "/api/upload") handleUpload(w, r);
    if (r.path() == "/api/files") handleFiles(w, r);
    if (r.path() == "/api/pull") handlePull(w, r);
    // Counted after the handler has returned, so its clean-up of files is over once the count is
    // seen. Requests to other paths are counted too.
    ++done_;
  }};
};

const std::string kBadArgs = R"({"ok":false,"msg":"參數不對"})";

TEST_F(PcFilesTest, UploadsOfOneNameGetCountedNamesBeforeTheExtension) {
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    // Each body is six bytes long and differs in its last digit, so the content of a stored file
    // shows which upload it came from.
    auto reply = call("POST", "/api/upload?name=name.ext", "body " + std::to_string(i));
    auto doc = jsonRead(reply.body);
    ASSERT_TRUE(doc.ok()) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(doc.value["ok"], true);
    EXPECT_EQ(doc.value["size"], 6);
    paths.push_back(doc.value["path"]);
  }
  EXPECT_EQ(paths[0], homePath("Downloads", "Corvane", "name.ext"));
  EXPECT_EQ(paths[1], homePath("Downloads", "Corvane", "name (1).ext"));
  EXPECT_EQ(paths[2], homePath("Downloads", "Corvane", "name (2).ext"));
  // The third upload went into its own file and did not overwrite an earlier one.
  EXPECT_EQ(platform::readFile(paths[2]).value, "body 2");
  // Only the last dot starts the extension; a name without one gets the counter at the end.
  call("POST", "/api/upload?name=a.tar.gz", "x");
  call("POST", "/api/upload?name=a.tar.gz", "x");
  call("POST", "/api/upload?name=README", "x");
  call("POST", "/api/upload?name=README", "x");
  EXPECT_EQ(uploadedNames(), (std::vector<std::string>{"README", "README (1)", "a.tar (1).gz", "a.tar.gz",
                                                       "name (1).ext", "name (2).ext", "name.ext"}));
}

TEST_F(PcFilesTest, UploadNamesAreReducedOrRefused) {
  // Refused are "..", a name of 201 characters, a missing name and a GET. The others are reduced:
  // everything up to the last slash or backslash goes, and a colon or question mark becomes an
  // underscore, so "a:b?.txt" is stored as "a_b_.txt".
  struct Case {
    std::string method, query;
    std::string reply;  // the exact reply, or empty for a success
    std::string stored;
  } cases[] = {
      {"POST", "name=..", kBadArgs, ""},
      {"POST", "name=" + std::string(201, 'n'), kBadArgs, ""},
      {"POST", "", kBadArgs, ""},
      {"GET", "name=ok.txt", kBadArgs, ""},
      {"POST", "name=..%5C..%5Cescape.txt", "", "escape.txt"},
      {"POST", "name=..%2F..%2F..%2Fup.txt", "", "up.txt"},
      {"POST", "name=a%3Ab%3F.txt", "", "a_b_.txt"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.method, "/api/upload?" + c.query, "data");
    if (!c.reply.empty()) {
      EXPECT_EQ(reply.body, c.reply) << c.query;
      continue;
    }
    auto doc = jsonRead(reply.body);
    ASSERT_TRUE(doc.ok()) << reply.body;
    EXPECT_EQ(doc.value["path"], homePath("Downloads", "Corvane", c.stored)) << c.query;
  }
  EXPECT_EQ(uploadedNames(), (std::vector<std::string>{"a_b_.txt", "escape.txt", "up.txt"}));
  // The places where "..\..\escape.txt" would have landed with its dots followed: two levels up
  // from the upload folder is the home itself, one level up is Downloads.
  EXPECT_FALSE(platform::fileExists(homePath("escape.txt")));
  EXPECT_FALSE(platform::fileExists(homePath("Downloads", "escape.txt")));
}

TEST_F(PcFilesTest, DeviceLikeNamesAreOrdinaryFilesInTheFolder) {
  // On Windows "nul" or "CON.txt" would name a device and "a." a shortened name if paths were not taken
  // literally; here each is a file of its own that holds the bytes and can be fetched back.
  for (const std::string name : {"nul", "CON.txt", "a."}) {
    auto reply = call("POST", "/api/upload?name=" + name, "bytes of " + name);
    auto doc = jsonRead(reply.body);
    ASSERT_TRUE(doc.ok()) << reply.body;
    EXPECT_EQ(doc.value["path"], homePath("Downloads", "Corvane", name)) << name;
    // Looked up by name as well, since a reply with the right path alone would not show that an
    // ordinary file holds the bytes.
    auto info = platform::statPath(homePath("Downloads", "Corvane", name));
    ASSERT_TRUE(info.ok()) << name << ": " << info.err.text();
    EXPECT_TRUE(info.value.isRegular) << name;
    EXPECT_EQ(info.value.size, ("bytes of " + name).size()) << name;
  }
  EXPECT_EQ(uploadedNames(), (std::vector<std::string>{"CON.txt", "a.", "nul"}));
  // A folder in the way counts as taken.
  home.makeDirs("Downloads/Corvane/dir.txt");
  // The name belongs to a folder, so the upload moves on to the first counted name, as it does for
  // an existing file.
  auto reply = call("POST", "/api/upload?name=dir.txt", "x");
  EXPECT_NE(reply.body.find("dir (1).txt"), std::string::npos) << reply.body;
  // The test folder's own clean-up would open "CON.txt" as the console on Windows.
  for (const std::string name : {"nul", "CON.txt", "a."})
    EXPECT_FALSE(platform::removeFile(homePath("Downloads", "Corvane", name))) << name;
}

// Six uploads of one name run at once. Finding a free name and creating the file must not come
// apart, or two uploads could pick the same name.
TEST_F(PcFilesTest, ConcurrentUploadsOfOneNameNeverShareAFile) {
  constexpr int kUploads = 6;
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < kUploads; ++i)
    replies.push_back(std::async(std::launch::async, [this, i] {
      // Each upload repeats a letter of its own, from a to f, so mixed content can be recognised.
      return call("POST", "/api/upload?name=same.bin", std::string(100000, char('a' + i))).body;
    }));
  std::set<std::string> paths;
  for (auto& r : replies) {
    auto doc = jsonRead(r.get());
    ASSERT_TRUE(doc.ok());
    paths.insert(doc.value["path"].get<std::string>());
  }
  // The set folds equal paths into one, so six entries mean six different files.
  EXPECT_EQ(paths.size(), size_t(kUploads));
  // Every file holds exactly one upload's bytes.
  for (const auto& p : paths) {
    std::string data = platform::readFile(p).value;
    ASSERT_EQ(data.size(), 100000u) << p;
    // All 100000 bytes equal the first one, so no other upload wrote into this file.
    EXPECT_EQ(std::count(data.begin(), data.end(), data[0]), 100000) << p;
  }
}

TEST_F(PcFilesTest, FailedUploadLeavesNoFileBehind) {
  // The body ends early: the half-written file goes.
  test::rawHttp(server.port(),
                "POST /api/upload?name=cut.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n0123456789",
                /*hangUp=*/true);
  ASSERT_TRUE(handlersDone(1));
  EXPECT_EQ(uploadedNames(), std::vector<std::string>{});
  // A body announced above 4 GiB is refused before it is read.
  std::string reply = test::rawHttp(
      server.port(), "POST /api/upload?name=huge.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 4294967297\r\n\r\n");
  EXPECT_NE(reply.find(R"({"ok":false,"msg":"接收失敗"})"), std::string::npos) << reply;
  ASSERT_TRUE(handlersDone(2));
  EXPECT_EQ(uploadedNames(), std::vector<std::string>{});
  // The body stops coming while the client keeps the socket open: after the body's wait the copy fails and
  // its file goes, instead of staying for as long as the client likes.
  net::ServerWaits waits;
  waits.body = std::chrono::milliseconds(300);
  test::ScopedServerWaits shortened(waits);
  test::StalledClient stalled(server.port());
  stalled.send("POST /api/upload?name=stall.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n0123456789");
  EXPECT_TRUE(stalled.waitClosed(std::chrono::seconds(5)).closed);
  ASSERT_TRUE(handlersDone(3));
  EXPECT_EQ(uploadedNames(), std::vector<std::string>{});
}

TEST_F(PcFilesTest, DeskListingIsSortedAndSkipsHiddenFilesAndFolders) {
  // writeFile gives back an error that tests as true on failure, so ASSERT_FALSE means that the
  // file was written.
  ASSERT_FALSE(platform::writeFile(homePath("Desktop", "b.txt"), "bb"));
  ASSERT_FALSE(platform::writeFile(homePath("Desktop", "a.txt"), "a"));
  // The mixed case is deliberate: this name has to be skipped however it is spelled.
  ASSERT_FALSE(platform::writeFile(homePath("Desktop", "Desktop.INI"), "x"));
  ASSERT_FALSE(platform::writeFile(homePath("Desktop", ".hidden"), "x"));
  home.makeDirs("Desktop/folder");
  ASSERT_FALSE(platform::writeFile(homePath("Downloads", "檔案.bin"), std::string(1234, 'z')));
  auto reply = call("GET", "/api/files?desk=1");
  // Compared as a whole, so the order of the fields, the files of Downloads before those of
  // Desktop and the closing line break are all fixed. The folder, the dot file and Desktop.INI are
  // absent.
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"files\":[{\"dir\":\"下載\",\"name\":\"檔案.bin\",\"size\":1234},"
            "{\"dir\":\"桌面\",\"name\":\"a.txt\",\"size\":1},{\"dir\":\"桌面\",\"name\":\"b.txt\",\"size\":2}]}\n");
}

TEST_F(PcFilesTest, DeskListingOfEmptyFoldersIsNull) {
  // Both folders exist but hold nothing; the list is then null and not an empty array, which a
  // client has to cope with.
  EXPECT_EQ(call("GET", "/api/files?desk=1").body, "{\"ok\":true,\"files\":null}\n");
}

TEST_F(PcFilesTest, PullServesDeskFilesWithRangesAndDates) {
  std::string data;
  // The factor 7 runs through all 256 byte values before it repeats, zero and line ends included,
  // so any text conversion on the way would change the data.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 7));
  ASSERT_FALSE(platform::writeFile(homePath("Downloads", "資料 it's.bin"), data));
  // The folder and file name written above, percent-encoded as UTF-8; the apostrophe is left as it
  // is.
  const std::string target = "/api/pull?desk=1&dir=%E4%B8%8B%E8%BC%89&name=%E8%B3%87%E6%96%99%20it's.bin";

  auto whole = call("GET", target);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, data);
  // Here the apostrophe has to be escaped as %27, since plain ones separate the character set and
  // language from the name in this form of the header.
  EXPECT_EQ(whole.header("Content-Disposition"), "attachment; filename*=UTF-8''%E8%B3%87%E6%96%99%20it%27s.bin");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  auto modified = whole.header("Last-Modified");
  ASSERT_TRUE(modified);
  auto info = platform::statPath(homePath("Downloads", "資料 it's.bin"));
  // The header has to carry the file's own time, because the conditional requests below send it
  // back.
  EXPECT_EQ(net::parseHttpDate(*modified), info.value.modified);

  // Both ends of a range are included, so 2-5 is four bytes. "-3" means the last three, from
  // 299997 on, and an end past the file is cut to 299999. A start at 300000, the size itself,
  // gives 416. Several ranges at once or an unknown unit are ignored and the whole file is sent.
  struct Case {
    std::string range;
    int status;
    std::string body, contentRange;
  } cases[] = {
      {"bytes=2-5", 206, data.substr(2, 4), "bytes 2-5/300000"},
      {"bytes=299998-", 206, data.substr(299998), "bytes 299998-299999/300000"},
      {"bytes=-3", 206, data.substr(299997), "bytes 299997-299999/300000"},
      {"bytes=299990-999999", 206, data.substr(299990), "bytes 299990-299999/300000"},
      {"bytes=300000-", 416, "invalid range: failed to overlap", "bytes */300000"},
      {"bytes=0-1,5-6", 200, data, ""},
      {"pages=1-2", 200, data, ""},
  };
  for (const auto& c : cases) {
    auto reply = call("GET", target, "", {{"Range", c.range}});
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.body.size(), c.body.size()) << c.range;
    // Compared inside EXPECT_TRUE, so a mismatch does not print up to 300000 bytes; the size check
    // before it gives the readable hint.
    EXPECT_TRUE(reply.body == c.body) << c.range;
    EXPECT_EQ(reply.header("Content-Range").value_or(""), c.contentRange) << c.range;
  }
  // A range against another version of the file is ignored.
  auto stale = call("GET", target, "", {{"Range", "bytes=0-0"}, {"If-Range", "Thu, 01 Jan 1970 00:00:01 GMT"}});
  EXPECT_EQ(stale.status, 200);
  // With the file's own date the range holds, so only the first byte is sent, with status 206.
  auto same = call("GET", target, "", {{"Range", "bytes=0-0"}, {"If-Range", *modified}});
  EXPECT_EQ(same.status, 206);

  auto cached = call("GET", target, "", {{"If-Modified-Since", *modified}});
  EXPECT_EQ(cached.status, 304);
  EXPECT_EQ(cached.body, "");
  // The file changed after that date, so it is sent in full.
  auto old = call("GET", target, "", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:01 GMT"}});
  EXPECT_EQ(old.status, 200);
}

TEST_F(PcFilesTest, PullRefusalsStayInsideTheTwoFolders) {
  // Lies directly in the home folder, one level above Desktop, so a followed "../secret.txt" would
  // really reach a file.
  ASSERT_FALSE(platform::writeFile(homePath("secret.txt"), "secret"));
  ASSERT_FALSE(platform::writeFile(homePath("Desktop", "notes.txt"), "notes text"));
  home.makeDirs("Desktop/sub");
  // The first case shows that the folder name works, so the refusals after it come from the name
  // or folder given. An empty name or ".." gets 400, while a name with a slash or backslash, or
  // one that belongs to a folder, gets 404. A folder other than the two known ones is refused with
  // 400, an empty one included.
  struct Case {
    std::string query;
    int status;
    std::string body;
  } cases[] = {
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=notes.txt", 200, "notes text"},
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=..%2Fsecret.txt", 404, "404 page not found"},
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=..%5Csecret.txt", 404, "404 page not found"},
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=..", 400, "bad name"},
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=", 400, "bad name"},
      {"desk=1&dir=%E6%A1%8C%E9%9D%A2&name=sub", 404, "404 page not found"},
      {"desk=1&dir=..&name=secret.txt", 400, "bad dir"},
      {"desk=1&dir=&name=secret.txt", 400, "bad dir"},
  };
  for (const auto& c : cases) {
    auto reply = call("GET", "/api/pull?" + c.query);
    EXPECT_EQ(reply.status, c.status) << c.query;
    // The exact body is checked along with the status, so a refusal cannot carry any of the secret
    // file's text.
    EXPECT_EQ(reply.body, c.body) << c.query;
  }
}

}  // namespace
}  // namespace host
