#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "core/options.h"
#include "net/reply_abort.h"
#include "net/server_fixture.h"
#include "net/url.h"
#include "net/websocket.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "relay/relay_times.h"
#include "relay/tunnel_body.h"
#include "support/http_test_routes.h"
#include "support/pattern_body.h"
#include "support/resident_memory.h"
#include "support/test_folder.h"
#include "support/tunnel_endpoint.h"
#include "support/under_wine.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using Message = net::WebSocket::Message;

#ifdef _WIN32
constexpr const char* kTempVar = "TMP";
#else
constexpr const char* kTempVar = "TMPDIR";
#endif

// Compared byte for byte, so key order and spacing are part of what the tests hold fixed.
const std::string kHead502 = R"({"t":"head","status":502,"ctype":"application/json"})";
const std::string kBody502 = R"({"ok":false,"msg":"電腦端內部錯誤"})";
const std::string kEnd = R"({"t":"end"})";

Message text(std::string s) { return {std::move(s), false}; }
Message binary(std::string s) { return {std::move(s), true}; }
// Ends the request body of a plain request. It must go as text, because a binary message is body
// whatever it contains.
const Message kReqEnd = text(R"({"t":"reqend"})");

// The spooled bodies in the temporary folder: their sizes.
std::vector<std::uint64_t> spoolFiles() {
  std::vector<std::uint64_t> sizes;
  auto list = platform::listDir(platform::tempDir());
  // The prefix keeps other files in the folder out of the count. The result is in listing order,
  // so tests rely on it with one spooled body at a time.
  for (const auto& e : list.value)
    if (startsWith(e.name, tunnelSpoolPrefix)) sizes.push_back(e.info.size);
  return sizes;
}

// The host's own server as the tunnel reaches it on -listen; it counts the requests it gets.
//   /sink       reads the body as it streams, compares it with PatternBody of its length and notes the spooled
//               bodies present meanwhile: "bytes=N same=1 spools=S1,S2"
//   /ws-echo    a WebSocket that sends every message back as it came; "big N" is answered with N bytes
//   /ws-bye     a WebSocket that closes at once after its first message
//   /cut        300,000 bytes of "c", then the reply is cut off as broken
//   otherwise   the HTTP client test routes (/echo, /bytes, /status, /to, /hop)
struct LocalHost {
  // Atomic because the server's handler counts while the test's thread reads and resets it. It
  // stands before the server so that it is destroyed after it, and a late request still has a
  // counter to write to.
  std::atomic<int> requests{0};
  net::TestServer server{[this](net::Response& w, net::Request& r) {
    ++requests;
    if (r.path() == "/sink") return sink(w, r);
    if (r.path() == "/ws-echo" || r.path() == "/ws-bye") return webSocket(w, r);
    if (r.path() == "/cut") {
      // These bytes go out before the abort, so the client has a reply under way that then breaks,
      // not a request that failed from the start.
      w.write(std::string(300000, 'c'));
      return net::abortReply(w);
    }
    test::serveTestRoute(w, r);
  }};

  std::string listen() const { return "127.0.0.1:" + std::to_string(server.port()); }

  static void sink(net::Response& w, net::Request& r) {
    // Listed before the first read, while the host still has the body to send; once the body is
    // taken, its file may be gone.
    std::string spools;
    for (auto size : spoolFiles()) {
      if (!spools.empty()) spools += ',';
      spools += std::to_string(size);
    }
    const std::uint64_t total = r.contentLength().value_or(0);
    const test::PatternBody pattern;
    std::string buf(test::PatternBody::kBlock, '\0');
    std::uint64_t n = 0;
    bool same = true;
    while (true) {
      size_t filled = 0;
      // A read may return less than was asked for, so the block is filled up before it is
      // compared. An error and the end of the body both leave this loop; a body cut short then
      // shows as a smaller bytes=N.
      while (filled < buf.size()) {
        auto got = r.readBody(buf.data() + filled, buf.size() - filled);
        if (!got.ok() || got.value == 0) break;
        filled += got.value;
      }
      if (filled == 0) break;
      // Each earlier round filled a whole block, so n divided by kBlock is the index of this one,
      // and the last block alone may be short. One difference keeps same at false for the rest of
      // the body.
      same = same && std::string_view(buf.data(), filled) == pattern.block(n / test::PatternBody::kBlock, total);
      n += filled;
    }
    net::reply(w, 200, "text/plain", "bytes=" + std::to_string(n) + " same=" + (same ? "1" : "0") + " spools=" + spools);
  }

  static void webSocket(net::Response& w, net::Request& r) {
    auto ws = net::acceptWebSocket(w, r, {net::wsOrigins(), 32 << 20});
    if (!ws.ok()) return;
    while (true) {
      auto m = ws.value->read();
      // The message is read before the path is checked, so /ws-bye closes after it has received
      // something and never answers it.
      if (!m.ok() || r.path() == "/ws-bye") break;
      Error err;
      // For "big 16777216" the text after the first four characters is the size. Something that is
      // no number gives 0, an empty binary message.
      if (!m.value.binary && startsWith(m.value.data, "big "))
        err = ws.value->sendBinary(std::string(parseInt(m.value.data.substr(4)).value_or(0), 'b'));
      else
        err = m.value.binary ? ws.value->sendBinary(m.value.data) : ws.value->sendText(m.value.data);
      if (err) break;
    }
    ws.value->closeNow();
  }
};

// What the host sent on one tunnel socket until it ended, and how it ended.
struct Answer {
  std::vector<Message> messages;
  std::string endedWith;  // the error of the read that found the socket ended

  // This text is what a read reports after a closing handshake. A socket that was simply dropped
  // ends with another error, and the tests tell the two apart by it.
  bool closedNormally() const { return endedWith == "websocket: closed by peer"; }
  // Empty when nothing came or when the first message is binary, so a comparison with an expected
  // head fails instead of reading past the end.
  std::string head() const { return messages.empty() || messages[0].binary ? "" : messages[0].data; }
  std::string body() const {
    std::string out;
    for (const auto& m : messages)
      if (m.binary) out += m.data;
    return out;
  }
  std::vector<size_t> pieces() const {
    std::vector<size_t> out;
    for (const auto& m : messages)
      if (m.binary) out.push_back(m.data.size());
    return out;
  }
  // Head, binary pieces, then the end message and nothing else.
  bool wellFormed() const {
    // Two messages are the least possible: an empty response body gives a head and an end with
    // nothing between them.
    if (messages.size() < 2 || messages[0].binary || messages.back().binary || messages.back().data != kEnd) return false;
    for (size_t i = 1; i + 1 < messages.size(); ++i)
      if (!messages[i].binary) return false;
    return true;
  }
};

// Returns when a read fails, so it blocks for as long as the host keeps the socket open. Messages
// that came before the failure are kept.
Answer readAnswer(net::WebSocket& ws) {
  Answer a;
  while (true) {
    auto m = ws.read();
    if (!m.ok()) {
      a.endedWith = m.err.text();
      return a;
    }
    a.messages.push_back(std::move(m.value));
  }
}

// Builds the head in the exact key order the host uses. The content type goes in unescaped, so it
// must not hold quotes or backslashes.
std::string headJson(int status, const std::string& ctype) {
  return R"({"t":"head","status":)" + std::to_string(status) + R"(,"ctype":")" + ctype + "\"}";
}

// The lines logged while it lives.
class LogCapture {
 public:
  LogCapture() : path_(platform::joinPath(dir_.path(), "log.txt")) { setLogFile(path_); }
  // The log leaves the file here, before the members are destroyed and the folder goes with them.
  ~LogCapture() { setLogToStderr(); }
  std::string text() const { return platform::readFile(path_).value; }

 private:
  // Must stand before path_, which is built from it.
  test::TempFolder dir_;
  std::string path_;
};

// The host's options point -listen at the local server; temporary files go to a folder of the test's own.
class TunnelTest : public testing::Test {
 protected:
  void SetUp() override {
    savedOptions_ = options();
    savedLimits_ = tunnelLimits();
    savedTemp_ = platform::getEnv(kTempVar);
    // Set before a tunnel starts, so that spoolFiles and the host look at the same folder and
    // other processes' files do not count.
    platform::setEnv(kTempVar, temp_.path());
    options().listen = local.listen();
  }
  void TearDown() override {
    // Checked before the variable is put back, since spoolFiles looks in whatever folder it names
    // at that moment.
    EXPECT_TRUE(spoolFiles().empty()) << "a spooled body was left behind";
    options() = savedOptions_;
    tunnelLimits() = savedLimits_;
    platform::setEnv(kTempVar, savedTemp_.value_or(""));
  }

  // One plain request: the body messages the relay sends, then what the host answered.
  Answer plain(const std::string& path, const std::string& method, const std::string& ctype,
               const std::vector<Message>& sent, bool* finished = nullptr) {
    // The third field chooses the kind: true is a plain HTTP request with method and content type,
    // false a WebSocket, for which both stay empty.
    test::RunningTunnel tunnel(relay.session(), {"sid-1", path, true, method, ctype});
    auto socket = relay.next();
    if (!socket) {
      ADD_FAILURE() << "no tunnel socket";
      return {};
    }
    for (const auto& m : sent) {
      Error err = m.binary ? socket->ws->sendBinary(m.data) : socket->ws->sendText(m.data);
      if (err) break;  // the host may end the tunnel before all of it went out
    }
    // Reads to the end of the socket before asking whether the tunnel finished, so a large answer
    // cannot hold the tunnel up in its sends.
    Answer a = readAnswer(*socket->ws);
    bool ended = tunnel.finished();
    if (finished) {
      *finished = ended;
    } else {
      EXPECT_TRUE(ended) << "the tunnel did not end";
    }
    return a;
  }

  // Lets a server take a free port and gives the port up on return, so that a dial to it finds
  // nobody listening.
  std::string closedPort() {
    net::TestServer gone([](net::Response&, net::Request&) {});
    return "127.0.0.1:" + std::to_string(gone.port());
  }

  test::TunnelEndpoint relay;
  LocalHost local;

 private:
  test::TempFolder temp_;
  Options savedOptions_;
  tunnelBodyLimits savedLimits_;
  std::optional<std::string> savedTemp_;
};

TEST_F(TunnelTest, OpensTheTunnelSocketWithTheRegistrationAndTheEscapedSid) {
  const std::string sid = "a b&c=d/é";
  test::RunningTunnel tunnel(relay.session(), {sid, "/echo", true, "GET", ""});
  auto socket = relay.next();
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->target, "/host/tunnel?hostId=host7&secret=s3cret&sid=" + net::queryEscape(sid));
  // Left unescaped, the & in the sid would split it and make a fourth parameter, c=d/é. Three
  // pairs, with the sid whole in the last, show that it survived.
  auto query = net::parseQuery(socket->target.substr(socket->target.find('?') + 1));
  ASSERT_EQ(query.size(), 3u);
  EXPECT_EQ(query[2].second, sid);
  socket->ws->closeNow();
  EXPECT_TRUE(tunnel.finished());
}

TEST_F(TunnelTest, PlainRequests) {
  struct Case {
    const char* name;
    std::string path, method, ctype;
    std::vector<Message> sent;
    int status;
    std::string respType;
    std::string body;
    // A piece holds at most 262,144 bytes: 600,000 arrive as 262,144 twice and then 75,712. The
    // chunked case shows that pieces are filled up, not passed on as they came from the server.
    std::vector<size_t> pieces;  // checked when not empty
  } cases[] = {
      {"body pieces of both kinds, joined in order; only a quoted reqend ends it",
       "/echo", "POST", "text/plain",
       {binary("ab"), text("cd"), text(R"({"t":"reqendx"})"), text("reqend"), binary("ef"),
        text(R"({"t":"reqend","n":1})"), text("after")},
       200, "text/plain", R"(POST abcd{"t":"reqendx"}reqendef)", {}},
      {"a body that is only the end marker", "/echo", "PUT", "", {kReqEnd}, 200, "text/plain", "PUT ", {}},
      {"a response without Content-Type", "/bytes?n=10", "GET", "", {kReqEnd}, 200, "",
       test::PatternBody().whole(10), {10}},
      {"an empty response body: no binary message", "/bytes?n=0", "GET", "", {kReqEnd}, 200, "", "", {}},
      {"exactly one piece", "/bytes?n=262144", "GET", "", {kReqEnd}, 200, "", test::PatternBody().whole(262144),
       {262144}},
      {"one byte more: two pieces", "/bytes?n=262145", "GET", "", {kReqEnd}, 200, "",
       test::PatternBody().whole(262145), {262144, 1}},
      {"a chunked response in whole pieces", "/bytes?n=600000&chunked=1", "GET", "", {kReqEnd}, 200, "",
       test::PatternBody().whole(600000), {262144, 262144, 75712}},
      {"a POST redirected with 307 repeats its body", "/to?code=307&url=%2Fecho", "POST", "text/plain",
       {binary("payload"), kReqEnd}, 200, "text/plain", "POST payload", {}},
      {"a POST redirected with 303 ends as GET", "/hop?n=2&code=303", "POST", "text/plain",
       {binary("payload"), kReqEnd}, 200, "text/plain", "GET ", {}},
      {"the final page's status", "/to?code=302&url=%2Fstatus%3Fcode%3D418", "POST", "", {kReqEnd}, 418,
       "text/plain; charset=utf-8", "status page", {}},
  };
  // In the first case the marker still counts with an extra field, while a near miss such as
  // reqendx and the bare word reqend are body. "after" follows the marker and must not appear. For
  // redirects the head carries the status of the last page, not of the first answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = plain(c.path, c.method, c.ctype, c.sent);
    EXPECT_TRUE(a.wellFormed()) << a.messages.size() << " messages";
    EXPECT_EQ(a.head(), headJson(c.status, c.respType));
    // Compared as a truth value so that a failure prints the size and 80 bytes, not hundreds of
    // thousands of them.
    EXPECT_TRUE(a.body() == c.body) << a.body().size() << " bytes: " << a.body().substr(0, 80);
    if (!c.pieces.empty()) {
      EXPECT_EQ(a.pieces(), c.pieces);
    }
    EXPECT_TRUE(a.closedNormally()) << a.endedWith;
  }
}

TEST_F(TunnelTest, ALocalReplyThatBreaksOffEndsTheTunnelWithoutTheEnd) {
  if (test::runningUnderWine()) GTEST_SKIP() << test::kWineReadsCutOffBodiesAsComplete;
  Answer a = plain("/cut", "GET", "", {kReqEnd});
  // The head was sent before the reply broke, so it still says 200. The relay can tell the cut
  // from a complete answer by the missing end message and by the close without a handshake.
  EXPECT_EQ(a.head(), headJson(200, ""));
  ASSERT_FALSE(a.messages.empty());
  EXPECT_TRUE(a.messages.back().binary) << "last message: " << a.messages.back().data;
  EXPECT_TRUE(a.body() == std::string(300000, 'c')) << a.body().size() << " bytes";
  EXPECT_FALSE(a.closedNormally()) << a.endedWith;
}

// Takes one HTTP request on a loopback port as raw bytes and answers "ok": shows every header line sent.
class RequestCapture {
 public:
  // Port 0 takes any free port. The accept is queued before the thread starts, as run() returns at
  // once when the context has no work.
  RequestCapture() : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}), socket_(ioc_) {
    acceptor_.async_accept(socket_, [this](boost::system::error_code ec) {
      if (!ec) serve();
    });
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~RequestCapture() {
    // Ends run() even when no request ever came; otherwise the join would wait forever. The thread
    // must be gone before the sockets it uses.
    ioc_.stop();
    thread_.join();
  }
  std::string listen() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  // Waits until serve has the whole request. It may be called once per object, since a promise
  // gives out its future a single time.
  std::string request() { return got_.get_future().get(); }

 private:
  void serve() {
    std::string in;
    boost::system::error_code ec;
    char buf[4096];
    while (!ec) {
      size_t end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        // 16 is the length of "Content-Length: ". A match behind the end of the headers lies in
        // the body and is ignored. The request is complete at headers + 4 bytes of blank line +
        // body; a read error also ends the loop and leaves what came so far.
        size_t len = in.find("Content-Length: ");
        size_t want = len != std::string::npos && len < end ? std::stoul(in.substr(len + 16)) : 0;
        if (in.size() >= end + 4 + want) break;
      }
      in.append(buf, socket_.read_some(boost::asio::buffer(buf), ec));
    }
    boost::asio::write(socket_, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")), ec);
    got_.set_value(in);
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::socket socket_;
  std::promise<std::string> got_;
  std::thread thread_;
};

TEST_F(TunnelTest, TheLocalRequestCarriesTheContentTypeAndNoOtherHeader) {
  // An empty type must leave the header out altogether, not send it with an empty value.
  for (std::string ctype : {"application/json; charset=utf-8", ""}) {
    SCOPED_TRACE(ctype);
    RequestCapture capture;
    options().listen = capture.listen();
    Answer a = plain("/api/x?k=tok", "POST", ctype, {text(R"({"a":1})"), kReqEnd});
    std::string request = capture.request();
    size_t headEnd = request.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << request;
    EXPECT_EQ(request.substr(headEnd + 4), R"({"a":1})");
    auto lines = split(request.substr(0, headEnd), '\n');
    EXPECT_EQ(lines[0], "POST /api/x?k=tok HTTP/1.1\r");
    std::map<std::string, std::string> headers;
    for (size_t i = 1; i < lines.size(); ++i) {
      // The first colon divides name from value, as the host header has a second one before its
      // port. Trimming also takes off the \r that splitting at \n leaves behind.
      size_t colon = lines[i].find(':');
      headers[toLower(lines[i].substr(0, colon))] = std::string(trimSpace(lines[i].substr(colon + 1)));
    }
    // Beside the content type only what the HTTP client itself always sends (WinHTTP names its agent).
    headers.erase("user-agent");
    std::map<std::string, std::string> want{{"host", capture.listen()}, {"content-length", "7"}};
    if (!ctype.empty()) want["content-type"] = ctype;
    EXPECT_EQ(headers, want);
    EXPECT_EQ(a.head(), headJson(200, ""));
    EXPECT_EQ(a.body(), "ok");
  }
}

TEST_F(TunnelTest, RequestsThatCannotBeMadeGetTheFixed502) {
  struct Case {
    const char* name;
    std::string path, method, ctype;
    // True for the one case that passes the checks on the request and fails at the dial. It gets a
    // closed port; the others get a listening server, so that zero requests there proves they were
    // turned down beforehand.
    bool reachesLocal;
  } cases[] = {
      {"local server not listening", "/echo", "GET", "", true},
      {"blank in the method", "/echo", "GE T", "", false},
      {"line break in the method", "/echo", "GET\r\nX-Evil: 1", "", false},
      {"blank in the path", "/echo x", "GET", "", false},
      {"line break in the path", "/echo\r\nX-Evil: 1", "GET", "", false},
      {"a path without its leading slash", "echo", "GET", "", false},
      {"line break in the content type", "/echo", "POST", "text/plain\r\nX-Evil: 1", false},
      {"NUL in the content type", "/echo", "POST", std::string("text/plain\0x", 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options().listen = c.reachesLocal ? closedPort() : local.listen();
    local.requests = 0;
    Answer a = plain(c.path, c.method, c.ctype, {binary("body"), kReqEnd});
    ASSERT_EQ(a.messages.size(), 3u);
    EXPECT_EQ(a.messages[0].data, kHead502);
    EXPECT_FALSE(a.messages[0].binary);
    EXPECT_EQ(a.messages[1].data, kBody502);
    EXPECT_TRUE(a.messages[1].binary);
    EXPECT_EQ(a.messages[2].data, kEnd);
    EXPECT_EQ(local.requests, 0);
  }
}

TEST_F(TunnelTest, ThePcsOwnRoutesAreRefusedWithoutALocalRequest) {
  struct Case {
    std::string path;
    bool refused;
  } cases[] = {
      {"/relay", true},           {"/relay?x=1", true},       {"/deskdiag", true},
      {"/local/manage", true},    {"/local/", true},          {"/%6cocal/manage?k=t", true},
      {"/%72elay", true},         {"/local", false},          {"/relay/", false},
      {"/deskdiagx", false},      {"/api/list?p=/local/x", false},
  };
  for (const auto& c : cases) {
    // The path is compared after percent-decoding and without its query: /%6cocal/manage is
    // /local/manage, and /local/x inside a query does not count. /relay matches exactly, so
    // /relay/ passes; for /local/ whatever follows the slash is refused too.
    SCOPED_TRACE(c.path);
    local.requests = 0;
    Answer a = plain(c.path, "GET", "", {kReqEnd});
    if (c.refused) {
      EXPECT_TRUE(a.wellFormed());
      EXPECT_EQ(a.head(), headJson(403, "text/plain; charset=utf-8"));
      EXPECT_EQ(a.body(), "forbidden\n");
      EXPECT_TRUE(a.closedNormally()) << a.endedWith;
      EXPECT_EQ(local.requests, 0);
    } else {
      // The 404 comes from the local server, which has no such route; with the count of 1 it shows
      // that the tunnel let the request through.
      EXPECT_EQ(a.head(), headJson(404, "text/plain; charset=utf-8"));
      EXPECT_EQ(local.requests, 1);
    }

    local.requests = 0;
    // The same path again as a WebSocket. There is no head to carry a 403 here, so a refusal is a
    // dropped socket with no message.
    test::RunningTunnel ws(relay.session(), {"sid-ws", c.path, false, "", ""});
    auto socket = relay.next();
    ASSERT_TRUE(socket);
    if (c.refused) {
      auto got = socket->ws->read();
      EXPECT_FALSE(got.ok()) << "a message came: " << got.value.data;
      EXPECT_FALSE(contains(got.err.text(), "closed by peer")) << "closed with a handshake";
      EXPECT_TRUE(ws.finished());
      EXPECT_EQ(local.requests, 0);
    } else {
      // Dialled the local server, which is no WebSocket there.
      EXPECT_TRUE(ws.finished());
      EXPECT_EQ(local.requests, 1);
    }
  }
}

TEST_F(TunnelTest, ARequestWhoseBodyNeverEndsIsNotMade) {
  struct Case {
    const char* name;
    std::vector<Message> sent;
    bool relayLeaves;
  } cases[] = {
      {"the relay leaves before the end marker", {binary("part")}, true},
      {"a message over the 4 MiB read limit", {binary(std::string(4194305, 'x')), kReqEnd}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    local.requests = 0;
    test::RunningTunnel tunnel(relay.session(), {"sid", "/echo", true, "POST", ""});
    auto socket = relay.next();
    ASSERT_TRUE(socket);
    // Send errors are ignored, because the host may end the tunnel while the oversized message is
    // still going out.
    for (const auto& m : c.sent) m.binary ? socket->ws->sendBinary(m.data) : socket->ws->sendText(m.data);
    if (c.relayLeaves) socket->ws->closeNow();
    EXPECT_TRUE(tunnel.finished());
    EXPECT_TRUE(readAnswer(*socket->ws).messages.empty());
    EXPECT_EQ(local.requests, 0);
  }
  // Exactly 4 MiB is still one piece of the body.
  Answer a = plain("/sink", "POST", "", {binary(test::PatternBody().whole(4194304)), kReqEnd});
  // Nothing after spools= means that a body of this size stays in memory under the limits the test
  // left as they were.
  EXPECT_EQ(a.body(), "bytes=4194304 same=1 spools=");
}

TEST_F(TunnelTest, BodyBoundsSpoolToATemporaryFileAndEndTheTunnelPastTheWhole) {
  // Small bounds keep the bodies small. Both are inclusive: 65,536 bytes stay in memory and 65,537
  // go to a file, 262,144 are accepted and 262,145 end the tunnel without a request.
  tunnelLimits().inMemory = 64 << 10;
  tunnelLimits().whole = 256 << 10;
  const test::PatternBody pattern;
  // The body in messages of 40,000 bytes, so the bounds fall inside a message.
  auto pieces = [&](std::uint64_t n) {
    std::vector<Message> out;
    std::string whole = pattern.whole(n);
    // The second message crosses 65,536 (40,000 to 80,000) and the seventh crosses 262,144
    // (240,000 to 280,000).
    for (size_t i = 0; i < whole.size(); i += 40000) out.push_back(binary(whole.substr(i, 40000)));
    out.push_back(kReqEnd);
    return out;
  };
  struct Case {
    std::uint64_t n;
    // The size after spools= equals the whole body, so the part first held in memory is moved to
    // the file as well.
    std::string want;  // the sink's answer; empty: no answer at all
  } cases[] = {
      {64 << 10, "bytes=65536 same=1 spools="},
      {(64 << 10) + 1, "bytes=65537 same=1 spools=65537"},
      {256 << 10, "bytes=262144 same=1 spools=262144"},
      {(256 << 10) + 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    local.requests = 0;
    Answer a = plain("/sink", "POST", "", pieces(c.n));
    if (c.want.empty()) {
      EXPECT_TRUE(a.messages.empty());
      EXPECT_EQ(local.requests, 0);
    } else {
      EXPECT_EQ(a.body(), c.want);
    }
    EXPECT_TRUE(spoolFiles().empty());
  }

  // The relay leaves halfway through a spooled body: its file goes too.
  test::RunningTunnel tunnel(relay.session(), {"sid", "/sink", true, "POST", ""});
  auto socket = relay.next();
  ASSERT_TRUE(socket);
  auto sent = pieces(200000);
  // Three messages make 120,000 bytes, past the memory bound and below the whole, and no end
  // marker follows.
  for (size_t i = 0; i < 3; ++i) socket->ws->sendBinary(sent[i].data);
  socket->ws->closeNow();
  EXPECT_TRUE(tunnel.finished());
  EXPECT_TRUE(spoolFiles().empty());
  EXPECT_EQ(local.requests, 0);
}

TEST_F(TunnelTest, ATwentyMebibyteBodyArrivesWholeFromItsSpoolFile) {
  const std::uint64_t n = 20ull << 20;
  const test::PatternBody pattern;
  // Created before the tunnel so that its memory counts. Relay, host and local server share this
  // process, which is why the body is sent and checked block by block and never built whole.
  test::ResidentPeak peak;
  test::RunningTunnel tunnel(relay.session(), {"sid", "/sink", true, "POST", "application/octet-stream"});
  auto socket = relay.next();
  ASSERT_TRUE(socket);
  for (std::uint64_t i = 0; i * test::PatternBody::kBlock < n; ++i)
    ASSERT_FALSE(socket->ws->sendBinary(pattern.block(i, n)));
  socket->ws->sendText(R"({"t":"reqend"})");
  Answer a = readAnswer(*socket->ws);
  EXPECT_TRUE(tunnel.finished());
  EXPECT_EQ(a.body(), "bytes=20971520 same=1 spools=20971520");
#ifdef __linux__
  const std::uint64_t growth = peak.growth();
  // Held whole, the body would be in memory at least twice over (the request and its copy on the way out).
  EXPECT_LT(growth, 24u << 20) << "resident memory grew by " << growth << " bytes";
#endif
}

TEST_F(TunnelTest, WebSocketMessagesPassBothWaysWithTheirKind) {
  test::RunningTunnel tunnel(relay.session(), {"sid", "/ws-echo?i=3&k=tok", false, "", ""});
  auto socket = relay.next();
  ASSERT_TRUE(socket);
  auto& ws = *socket->ws;
  // The length is given because the first byte is a NUL, which would otherwise end the string at
  // once.
  const std::string bytes("\x00\x01\xff video", 9);
  const std::string large = test::PatternBody().whole(3 << 20);
  ASSERT_FALSE(ws.sendText("hello"));
  ASSERT_FALSE(ws.sendBinary(bytes));
  ASSERT_FALSE(ws.sendText(R"({"t":"reqend"})"));  // no meaning here: a message like any other
  ASSERT_FALSE(ws.sendBinary(large));
  ASSERT_FALSE(ws.sendText("big 16777216"));  // the largest message the local side may send
  struct Want {
    std::string data;
    bool binary;
  } wants[] = {{"hello", false}, {bytes, true}, {R"({"t":"reqend"})", false}, {large, true},
               {std::string(16777216, 'b'), true}};
  // All five were sent before the first read, so this also checks that the order holds while large
  // messages are under way.
  for (const auto& want : wants) {
    auto m = ws.read();
    ASSERT_TRUE(m.ok()) << m.err.text();
    EXPECT_EQ(m.value.binary, want.binary);
    EXPECT_TRUE(m.value.data == want.data) << m.value.data.size() << " bytes";
  }
  // One byte over the local read limit ends the conversation, both sockets at once.
  ASSERT_FALSE(ws.sendText("big 16777217"));
  auto over = ws.read();
  EXPECT_FALSE(over.ok());
  EXPECT_TRUE(tunnel.finished());
}

TEST_F(TunnelTest, EitherSideEndingClosesTheOtherAtOnce) {
  {
    SCOPED_TRACE("the local side closes");
    test::RunningTunnel tunnel(relay.session(), {"sid", "/ws-bye", false, "", ""});
    auto socket = relay.next();
    ASSERT_TRUE(socket);
    ASSERT_FALSE(socket->ws->sendText("bye"));
    // /ws-bye sends nothing back, so this read can end in no other way than by the tunnel dropping
    // the socket.
    auto got = socket->ws->read();
    ASSERT_FALSE(got.ok());
    EXPECT_FALSE(contains(got.err.text(), "closed by peer")) << "closed with a handshake";
    EXPECT_TRUE(tunnel.finished());
  }
  {
    SCOPED_TRACE("the relay side closes");
    test::RunningTunnel tunnel(relay.session(), {"sid", "/ws-echo", false, "", ""});
    auto socket = relay.next();
    ASSERT_TRUE(socket);
    ASSERT_FALSE(socket->ws->sendText("ping"));
    // The echo proves that both sockets are connected before the relay leaves; without it the
    // close could come while the local dial is still under way.
    ASSERT_TRUE(socket->ws->read().ok());
    socket->ws->closeNow();
    EXPECT_TRUE(tunnel.finished());
  }
}

TEST_F(TunnelTest, FailedDialsAreLoggedWithoutTheirQuery) {
  LogCapture log;
  {
    SCOPED_TRACE("the tunnel socket");
    // The registration is http, yet the log line expected below says ws, the scheme the tunnel
    // dials with.
    relayConf gone{"http://" + closedPort(), "host7", "s3cret"};
    test::RunningTunnel tunnel(gone, {"sid", "/echo", true, "GET", ""});
    EXPECT_TRUE(tunnel.finished());
  }
  {
    SCOPED_TRACE("the local WebSocket");
    options().listen = closedPort();
    test::RunningTunnel tunnel(relay.session(), {"sid", "/ws?i=0&k=phonetoken", false, "", ""});
    auto socket = relay.next();
    ASSERT_TRUE(socket);
    auto got = socket->ws->read();
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(tunnel.finished());
  }
  // Read after both tunnels have finished, so their lines are there. The two expected messages
  // come first: without them the checks that secret and token are absent would pass on an empty
  // log.
  std::string lines = log.text();
  EXPECT_TRUE(contains(lines, "開通道失敗： websocket: dial ws://")) << lines;
  EXPECT_TRUE(contains(lines, "本機 WebSocket 連不上： websocket: dial ws://")) << lines;
  EXPECT_FALSE(contains(lines, "s3cret")) << lines;
  EXPECT_FALSE(contains(lines, "phonetoken")) << lines;
}

}  // namespace
}  // namespace host
