// OpenSSL's s_client as the peer, over real UDP on loopback: the handshake, the use_srtp agreement and the
// RFC 5764 key export checked against what another implementation computes.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "hex.h"
#include "platform/process.h"
#include "support/posix/test_ca.h"
#include "webrtc/dtls/dtls_transport.h"

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using udp = asio::ip::udp;

// A child's standard output, collected on a thread of its own.
class outputReader {
 public:
  explicit outputReader(platform::PipeEnd* pipe) : thread_([this, pipe] {
      char buf[4096];
      while (true) {
        auto n = pipe->read(buf, sizeof buf);
        if (n.err || n.value == 0) return;
        std::lock_guard lock(mutex_);
        text_.append(buf, n.value);
      }
    }) {}
  ~outputReader() { thread_.join(); }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

std::string upperHex(const std::string& bytes) {
  std::string h = test::hex(bytes);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// "SHA256 Fingerprint=AB:CD:..." from openssl x509.
std::string opensslFingerprint(const std::string& certFile) {
  auto run = platform::runProcess({.program = "openssl", .args = {"x509", "-in", certFile, "-noout", "-fingerprint",
                                                                  "-sha256"}},
                                  10s);
  if (run.err) return {};
  auto eq = run.value.out.find('=');
  if (eq == std::string::npos) return {};
  std::string fp = run.value.out.substr(eq + 1);
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r')) fp.pop_back();
  return fp;
}

TEST(DtlsOpenssl, SClientHandshakesAgreesOnSrtpAndExportsTheSameKeys) {
  const auto& peer = test::testCertificates().localhost;
  std::string peerFingerprint = opensslFingerprint(peer.cert);
  ASSERT_EQ(peerFingerprint.size(), 95u);

  asio::io_context io;
  udp::socket socket(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  socket.non_blocking(true);
  udp::endpoint peerAt;
  bool peerKnown = false;

  auto id = processDtlsIdentity();
  ASSERT_TRUE(id);
  dtlsTransport server(dtlsTransport::role::server, id, peerFingerprint, [&](std::string_view d) {
    boost::system::error_code ec;
    if (peerKnown) socket.send_to(asio::buffer(d.data(), d.size()), peerAt, 0, ec);
  });
  std::string received;
  server.onData = [&](std::string_view d) { received.append(d); };

  platform::ProcessSpec spec{
      .program = "openssl",
      .args = {"s_client", "-dtls1_2", "-connect", "127.0.0.1:" + std::to_string(socket.local_endpoint().port()),
               "-use_srtp", "SRTP_AES128_CM_SHA1_80", "-keymatexport", "EXTRACTOR-dtls_srtp", "-keymatexportlen",
               "60", "-cert", peer.cert, "-key", peer.key},
      .output = platform::OutputMode::OutputOnly,
      .stdinPipe = true,
      .killTree = true,
  };
  auto started = platform::startProcess(spec);
  ASSERT_FALSE(started.err) << started.err.text();
  auto& child = *started.value;
  outputReader out(child.stdoutPipe());

  // Real time here: s_client runs on its own clock.
  auto pump = [&](auto done, std::chrono::seconds limit) {
    auto until = rtcClock::now() + limit;
    server.start(rtcClock::now());
    while (!done() && rtcClock::now() < until) {
      char buf[2048];
      udp::endpoint from;
      boost::system::error_code ec;
      std::size_t n = socket.receive_from(asio::buffer(buf), from, 0, ec);
      if (!ec) {
        peerAt = from;
        peerKnown = true;
        server.onDatagram(std::string_view(buf, n), rtcClock::now());
        continue;
      }
      if (rtcClock::now() >= server.nextTimeout()) server.tick(rtcClock::now());
      std::this_thread::sleep_for(2ms);
    }
  };
  pump([&] { return server.current() != dtlsTransport::state::handshaking; }, 10s);
  ASSERT_EQ(server.current(), dtlsTransport::state::connected) << server.failure().text() << "\n" << out.text();
  auto keys = server.srtpKeys();
  ASSERT_TRUE(keys);

  // What s_client prints once connected.
  pump([&] { return out.text().find("Keying material: ") != std::string::npos; }, 5s);
  std::string text = out.text();
  EXPECT_NE(text.find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_80"), std::string::npos) << text;
  auto at = text.find("Keying material: ");
  ASSERT_NE(at, std::string::npos) << text;
  std::string theirs = text.substr(at + 17, 120);
  // The exporter's layout: client key, server key, client salt, server salt; we are the server.
  EXPECT_EQ(theirs, upperHex(keys->remoteKey + keys->localKey + keys->remoteSalt + keys->localSalt));

  // Application data both ways: s_client sends its standard input and prints what it receives.
  ASSERT_FALSE(child.stdinPipe()->write("from openssl\n"));
  pump([&] { return received == "from openssl\n"; }, 5s);
  EXPECT_EQ(received, "from openssl\n");
  ASSERT_FALSE(server.send("from the host\n"));
  pump([&] { return out.text().find("from the host") != std::string::npos; }, 5s);
  EXPECT_NE(out.text().find("from the host"), std::string::npos);

  // End of input: s_client sends close_notify and ends.
  child.stdinPipe()->close();
  pump([&] { return server.current() == dtlsTransport::state::closed; }, 5s);
  EXPECT_EQ(server.current(), dtlsTransport::state::closed);
  child.kill();
  child.wait();
}

}  // namespace
}  // namespace host::webrtc
#endif
