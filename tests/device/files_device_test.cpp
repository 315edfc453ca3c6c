/*
 * Runs files through the push, list and pull routes and compares both ends: the HTTP reply the
 * phone's browser would get and what the simulated device holds or was told to run. The fixture
 * registers the device as index 100 and serves the three handlers in this same process, so a test
 * can change their environment and see when one returns. Tests put files or link states into the
 * simulator with sim->post and read them back through device(). Names travel percent-encoded in
 * the URL, plain in JSON and quoted in device shell commands, and the tests follow one name
 * through these forms.
 */
#include <chrono>
#include <future>
#include <thread>

#include "byte_patterns.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/file_system.h"
#include "raw_http.h"
#include "sim_fixture.h"
#include "stream/files/files.h"
#include "test_folder.h"

namespace host {
namespace {

using test::everyByte;

// The USB phone of the default set as device 100, with the transfer routes served on a loopback port.
class DeviceFilesTest : public test::SimTest {
 protected:
  // The base set-up has to run first: it starts the simulator and empties the registry, which
  // would drop a device added before it.
  void SetUp() override {
    SimTest::SetUp();
    putDev({.Index = 100, .Name = "Pixel 7", .Serial = "SIMPHONE01", .Phone = true});
  }

  // Returns the reply whatever its status, so refusals can be compared too; just a failed
  // transport is reported here. The 60 s leave room for the 16 MiB push.
  net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto reply = net::httpDo({method, server.url(target), {}, body, std::chrono::seconds(60)});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    return reply.value;
  }
  // Reads the simulator's current record of the phone, bypassing the host, so the host's replies
  // are checked against a second source.
  Json device() const { return jsonRead(sim->get("/device?serial=SIMPHONE01").body).value; }

  // Counts pulls whose handler has returned, not those that were started. It is declared before
  // the server, so it is built earlier and destroyed later than the handler thread's reference to
  // it needs.
  std::atomic<int> pullsDone{0};
  net::TestServer server{[this](net::Response& w, net::Request& r) {
    if (r.path() == "/api/push") handlePush(w, r);
    if (r.path() == "/api/files") handleFiles(w, r);
    if (r.path() == "/api/pull") {
      handlePull(w, r);
      ++pullsDone;
    }
  }};
};

TEST_F(DeviceFilesTest, PushedFileIsScannedListedAndPulledBackExactly) {
  // The 256 byte values repeated 1000 times, 256000 bytes in all; a newline translation or a cut
  // at a zero byte on the way would show.
  const std::string data = everyByte(1000);
  // "it's 檔案.bin": a single quote for the device's shell, non-ASCII for the header.
  auto pushed = call("POST", "/api/push?i=100&name=it%27s%20%E6%AA%94%E6%A1%88.bin", data);
  EXPECT_EQ(pushed.header("Content-Type"), "application/json");
  EXPECT_EQ(pushed.body, R"({"ok":true,"path":"/sdcard/Download/it's 檔案.bin","size":256000})");

  Json dev = device();
  // found stays false both when the path is absent and when its size differs.
  bool found = false;
  for (const auto& f : dev["files"])
    if (f["path"] == "/sdcard/Download/it's 檔案.bin") found = f["size"] == 256000;
  EXPECT_TRUE(found) << dev["files"].dump();
  ASSERT_EQ(dev["broadcasts"].size(), 1u);
  EXPECT_EQ(dev["broadcasts"][0],
            "-a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d file:///sdcard/Download/it's 檔案.bin");

  auto listed = call("GET", "/api/files?i=100");
  EXPECT_EQ(listed.body,
            "{\"ok\":true,\"files\":[{\"dir\":\"下載\",\"name\":\"it's 檔案.bin\",\"size\":256000}]}\n");

  // The dir value is the encoded form of the label 下載 from the listing; the route takes that
  // label, not a device path.
  auto pulled = call("GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=it%27s%20%E6%AA%94%E6%A1%88.bin");
  EXPECT_EQ(pulled.status, 200);
  EXPECT_EQ(pulled.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(pulled.header("Content-Disposition"), "attachment; filename*=UTF-8''it%27s%20%E6%AA%94%E6%A1%88.bin");
  EXPECT_EQ(pulled.body.size(), data.size());
  EXPECT_TRUE(pulled.body == data);
}

TEST_F(DeviceFilesTest, ShellWordsInNamesStayPartOfTheName) {
  // Has a command substitution, backticks, separators and a single quote, so quoting that fails at
  // one of them would change the name or run a command.
  const std::string name = "$(reboot);`id` && echo x'.txt";
  auto pushed = call("POST", "/api/push?i=100&name=%24%28reboot%29%3B%60id%60%20%26%26%20echo%20x%27.txt", "hi");
  // The size is 2, the length of "hi"; jsonEsc writes the name the way the reply has to carry it
  // inside a JSON string.
  EXPECT_EQ(pushed.body, R"({"ok":true,"path":"/sdcard/Download/)" + jsonEsc(name) + R"(","size":2})");
  Json dev = device();
  EXPECT_EQ(dev["broadcasts"][0], "-a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d file:///sdcard/Download/" + name);
  auto pulled = call("GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=%24%28reboot%29%3B%60id%60%20%26%26%20echo%20x%27.txt");
  EXPECT_EQ(pulled.status, 200);
  EXPECT_EQ(pulled.body, "hi");
  // Nothing but the commands the host meant ran on the device.
  for (const auto& cmd : device()["shell"]) {
    // Prefixes are compared, so a command that starts differently, such as reboot or id, fails the
    // test.
    std::string c = cmd.get<std::string>();
    EXPECT_TRUE(c.rfind("am broadcast", 0) == 0 || c.rfind("[ -f ", 0) == 0 || c.rfind("cat ", 0) == 0) << c;
  }
}

TEST_F(DeviceFilesTest, ListingOfAnEmptyDownloadAndMissingScreenshotsIsNull) {
  EXPECT_EQ(call("GET", "/api/files?i=100").body, "{\"ok\":true,\"files\":null}\n");
  // The last entry of Download is a folder: the listing must still count as a success on a shell v2 device.
  sim->post("/device?serial=SIMPHONE01",
            R"({"files":{"/sdcard/Pictures/Screenshots/b.png":"12345","/sdcard/Pictures/Screenshots/a.png":"1",
                         "/sdcard/Download/z.txt":"zz","/sdcard/Download/sub/inner.txt":"x",
                         "/sdcard/Download/zz/inner.txt":"x"}})");
  // Folders are left out, and a.png comes before b.png although they were posted the other way
  // round. Sizes are the content lengths: "zz" is 2 and "12345" is 5.
  EXPECT_EQ(call("GET", "/api/files?i=100").body,
            "{\"ok\":true,\"files\":[{\"dir\":\"下載\",\"name\":\"z.txt\",\"size\":2},"
            "{\"dir\":\"截圖\",\"name\":\"a.png\",\"size\":1},{\"dir\":\"截圖\",\"name\":\"b.png\",\"size\":5}]}\n");
}

TEST_F(DeviceFilesTest, RefusalsAndFailures) {
  // Lies one level above Download, so the cases with .. in the name or dir would reach an existing
  // file if the path were followed.
  sim->post("/device?serial=SIMPHONE01", R"({"files":{"/sdcard/secret.txt":"s"}})");
  const std::string badArgs = R"({"ok":false,"msg":"參數不對"})";
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/api/push?i=100&name=a.txt", 200, badArgs},
      {"POST", "/api/push?i=5&name=a.txt", 200, badArgs},
      {"POST", "/api/push?i=100&name=..", 200, badArgs},
      {"POST", "/api/push?i=100", 200, badArgs},
      {"GET", "/api/files?i=5", 200, R"({"ok":false,"msg":"沒有這台"})"},
      {"GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=missing.txt", 404, "沒有這個檔案"},
      {"GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=..%2Fsecret.txt", 404, "沒有這個檔案"},
      {"GET", "/api/pull?i=100&dir=..&name=secret.txt", 400, "bad"},
      {"GET", "/api/pull?i=5&dir=%E4%B8%8B%E8%BC%89&name=a.txt", 400, "bad"},
      {"GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=", 400, "bad name"},
  };
  for (const auto& c : cases) {
    // The GET cases send the body "x" as well; it plays no part in their answers.
    auto reply = call(c.method, c.target, "x");
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
  // A push that ADB refuses reports ADB's own words.
  sim->post("/device?serial=SIMPHONE01", R"({"state":"offline","recover":false})");
  // The arguments are valid here, so the refusal comes from the transfer and carries different
  // text from badArgs.
  auto failed = call("POST", "/api/push?i=100&name=a.txt", "x");
  auto doc = jsonRead(failed.body);
  ASSERT_TRUE(doc.ok()) << failed.body;
  EXPECT_EQ(doc.value["ok"], false);
  EXPECT_NE(doc.value["msg"].get<std::string>().find("offline"), std::string::npos) << failed.body;
}

TEST_F(DeviceFilesTest, PushLeavesNoTemporaryFile) {
  test::TempFolder temp;
  // The handler runs in this process, so changing TMPDIR moves its temporary files into a folder
  // that starts empty. The variable is restored before the check, and the test has no early exit
  // in between.
  auto saved = platform::getEnv("TMPDIR");
  platform::setEnv("TMPDIR", temp.path());
  call("POST", "/api/push?i=100&name=ok.txt", "fine");
  sim->post("/device?serial=SIMPHONE01", R"({"state":"offline","recover":false})");
  call("POST", "/api/push?i=100&name=fails.txt", "fails");
  platform::setEnv("TMPDIR", saved.value_or("/tmp"));
  // Covers the push that succeeded and the one that failed, so cleaning up on success alone would
  // not pass.
  EXPECT_TRUE(platform::listDir(temp.path()).value.empty());
}

TEST_F(DeviceFilesTest, PullStopsTheAdbChildWhenThePhoneGoesAway) {
  // Far more than the socket buffers hold, so the copy is still running when the phone leaves; a child
  // left running would block on its full pipe and keep the handler from returning.
  const std::string big(16 << 20, 'b');
  ASSERT_EQ(call("POST", "/api/push?i=100&name=big.bin", big).status, 200);
  std::string request =
      "GET /api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
  {
    namespace asio = boost::asio;
    // A bare socket is used because httpDo reads the whole reply, whereas this test has to leave
    // in the middle of one. Leaving the block destroys the socket and so closes the connection.
    asio::io_context ioc;
    asio::ip::tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port())});
    asio::write(socket, asio::buffer(request));
    char buf[65536];
    size_t got = 0;
    while (got < 1 << 20) got += socket.read_some(asio::buffer(buf));
  }  // the phone goes away after 1 MiB
  // The handler notices the closed connection some time later, so the count is polled every 20 ms
  // for up to 20 s instead of being read once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pullsDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pullsDone.load(), 1);
}

}  // namespace
}  // namespace host
