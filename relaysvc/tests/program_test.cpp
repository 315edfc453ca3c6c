// build/relay as a program: its options, the account commands, the test clock and the web client's folder.
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"
#include "net/http_client.h"
#include "net/tcp_listen.h"
#include "platform/process.h"
#include "platform/system.h"
#include "stalled_client.h"
#include "test_folder.h"

namespace relay {
namespace {

std::string relayProgram() {
  // Found relative to the test's own executable, so the working directory doesn't matter.
  auto exe = host::platform::executablePath().value;
  // The tests are built in build/relaysvc, the program in build.
  return exe.substr(0, exe.rfind('/')) + "/../relay";
}

// Runs the program to its end and gives its exit code, or the error if it could not be started.
// The input is what the program reads from stdin.
host::Result<int> runRelay(std::vector<std::string> args, const std::string& input = "") {
  host::platform::ProcessSpec cmd;
  cmd.program = relayProgram();
  cmd.args = std::move(args);
  cmd.stdinPipe = true;
  cmd.output = host::platform::OutputMode::Discard;
  auto p = host::platform::startProcess(cmd);
  if (!p.ok()) return host::fail<int>(p.err);
  p.value->stdinPipe()->write(input);
  // Closing gives the program an end of input, so a command that waits for a password fails on an
  // empty one instead of hanging.
  p.value->stdinPipe()->close();
  return p.value->wait();
}

// Stops the program when the test leaves, also when a failed ASSERT returns early; the wait after
// the kill collects the ended process.
struct RunningRelay {
  std::unique_ptr<host::platform::Process> process;
  int port = 0;
  ~RunningRelay() {
    if (process) {
      process->kill();
      process->wait();
    }
  }
};

TEST(Program, AccountsFromTheCommandLineAndTheServiceOnAPortFromTheReadyFile) {
  host::test::TempFolder folder;
  const std::string db = folder.path() + "/relay.db", ready = folder.path() + "/ready";
  EXPECT_EQ(runRelay({"account", "add", "amy", "--db", db}, "correct horse\n").value, 0);
  EXPECT_NE(runRelay({"account", "add", "ben", "--db", db}, "").value, 0) << "a password is needed";
  EXPECT_EQ(runRelay({"account", "add", "ben", "--db", db}, "pw\n").value, 0);
  EXPECT_EQ(runRelay({"account", "del", "ben", "--db", db}).value, 0);
  EXPECT_NE(runRelay({"account", "del", "ben", "--db", db}).value, 0) << "already gone";
  EXPECT_NE(runRelay({"--bogus"}).value, 0);
  // TLS needs both files, and files it can use.
  const std::string nothing = folder.path() + "/none.pem";
  EXPECT_NE(runRelay({"--tls-cert", nothing, "--db", db}).value, 0);
  EXPECT_NE(runRelay({"--tls-cert", nothing, "--tls-key", nothing, "--db", db, "--listen", "127.0.0.1:0"}).value, 0);
  // The web client's folder must be one.
  EXPECT_NE(runRelay({"--db", db, "--listen", "127.0.0.1:0", "--web-dir"}).value, 0);
  EXPECT_NE(runRelay({"--db", db, "--listen", "127.0.0.1:0", "--web-dir", nothing}).value, 0);
  folder.makeDirs("web");
  ASSERT_FALSE(host::platform::writeFile(folder.path() + "/web/index.html", "<p>from the folder</p>"));

  int control = host::net::pickFreePort().value;
  host::platform::ProcessSpec cmd;
  cmd.program = relayProgram();
  cmd.args = {"--listen", "127.0.0.1:0", "--db", db, "--ready-file", ready, "--test-control",
               std::to_string(control), "--web-dir", folder.path() + "/web"};
  cmd.output = host::platform::OutputMode::Discard;
  RunningRelay relay;
  relay.process = host::platform::startProcess(cmd).value;
  ASSERT_TRUE(relay.process);
  for (int i = 0; i < 500 && relay.port == 0; ++i) {
    auto text = host::platform::readFile(ready);  // written once the port is open
    if (text.ok() && !text.value.empty() && text.value.back() == '\n') relay.port = std::stoi(text.value);
    if (relay.port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(relay.port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(relay.port);
  auto post = [](const std::string& url, const std::string& body) {
    host::net::HttpCall call;
    call.method = "POST";
    call.url = url;
    call.body = body;
    call.timeout = std::chrono::seconds(10);
    return host::net::httpDo(call).value;
  };
  host::net::HttpCall page;
  page.url = base + "/web/";
  page.timeout = std::chrono::seconds(10);
  EXPECT_EQ(host::net::httpDo(page).value.body, "<p>from the folder</p>");
  auto login = post(base + "/api/account/login", R"({"account":"amy","password":"correct horse"})");
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(post(base + "/api/account/login", R"({"account":"ben","password":"pw"})").status, 401);

  // Five wrong codes block the address until the relay's clock has moved ten minutes.
  for (int i = 0; i < 5; ++i) post(base + "/api/phone/pair", R"({"code":"999999"})");
  EXPECT_EQ(post(base + "/api/phone/pair", R"({"code":"999999"})").status, 429);
  auto moved = post("http://127.0.0.1:" + std::to_string(control) + "/clock?advance=600000", "");
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(post(base + "/api/phone/pair", R"({"code":"999999"})").status, 400);
}

TEST(Program, ConnectionsPastTheCapAreAnswered503) {
  host::test::TempFolder folder;
  const std::string ready = folder.path() + "/ready";
  host::platform::ProcessSpec cmd;
  cmd.program = relayProgram();
  cmd.args = {"--listen", "127.0.0.1:0", "--db", folder.path() + "/relay.db", "--ready-file", ready,
              "--max-connections", "3"};
  cmd.output = host::platform::OutputMode::Discard;
  RunningRelay relay;
  relay.process = host::platform::startProcess(cmd).value;
  ASSERT_TRUE(relay.process);
  for (int i = 0; i < 500 && relay.port == 0; ++i) {
    auto text = host::platform::readFile(ready);
    if (text.ok() && !text.value.empty() && text.value.back() == '\n') relay.port = std::stoi(text.value);
    if (relay.port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(relay.port, 0);
  std::vector<std::unique_ptr<host::test::StalledClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<host::test::StalledClient>(relay.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  host::test::StalledClient extra(relay.port);
  auto out = extra.waitClosed(std::chrono::seconds(5));
  EXPECT_TRUE(out.closed);
  EXPECT_EQ(out.received.rfind("HTTP/1.1 503", 0), 0u) << out.received;
  EXPECT_NE(out.received.find("連線太多了"), std::string::npos) << out.received;
  held.clear();
  host::net::HttpCall call;
  call.url = "http://127.0.0.1:" + std::to_string(relay.port) + "/version.json";
  call.timeout = std::chrono::seconds(5);
  int status = 0;
  for (int i = 0; i < 100 && (status = host::net::httpDo(call).value.status) != 404; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status, 404) << "served again once the others left";
}

}  // namespace
}  // namespace relay
