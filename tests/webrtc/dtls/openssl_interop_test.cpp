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
#include <vector>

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

// Our transport as the DTLS server on a loopback UDP socket, s_client (started by each test) as the client.
class DtlsOpenssl : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_.non_blocking(true);
    ASSERT_TRUE(identity_);
  }
  void TearDown() override {
    if (child_) {
      child_->kill();
      child_->wait();
    }
  }
  // Starts s_client against our socket; the transport trusts the certificate of `peerFingerprint`.
  void startClient(const std::vector<std::string>& extraArgs, const std::string& peerFingerprint) {
    auto send = [this](std::string_view d) {
      boost::system::error_code ec;
      if (peerKnown_) socket_.send_to(asio::buffer(d.data(), d.size()), peerAt_, 0, ec);
    };
    server_ = std::make_unique<dtlsTransport>(dtlsTransport::role::server, identity_, peerFingerprint, send);
    server_->onData = [this](std::string_view d) { received_.append(d); };
    std::vector<std::string> args = {"s_client", "-dtls1_2", "-connect",
                                     "127.0.0.1:" + std::to_string(socket_.local_endpoint().port()), "-use_srtp",
                                     "SRTP_AES128_CM_SHA1_80", "-keymatexport", "EXTRACTOR-dtls_srtp",
                                     "-keymatexportlen", "60"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    auto started = platform::startProcess({.program = "openssl", .args = args,
                                           .output = platform::OutputMode::OutputOnly, .stdinPipe = true,
                                           .killTree = true});
    ASSERT_FALSE(started.err) << started.err.text();
    child_ = std::move(started.value);
    out_ = std::make_unique<outputReader>(child_->stdoutPipe());
  }
  // Moves datagrams and time (real time: s_client runs on its own clock) until done or the limit.
  template <class Done>
  void pump(Done done, std::chrono::seconds limit) {
    auto until = rtcClock::now() + limit;
    server_->start(rtcClock::now());
    while (!done() && rtcClock::now() < until) {
      char buf[2048];
      udp::endpoint from;
      boost::system::error_code ec;
      std::size_t n = socket_.receive_from(asio::buffer(buf), from, 0, ec);
      if (!ec) {
        peerAt_ = from;
        peerKnown_ = true;
        server_->onDatagram(std::string_view(buf, n), rtcClock::now());
        continue;
      }
      if (rtcClock::now() >= server_->nextTimeout()) server_->tick(rtcClock::now());
      std::this_thread::sleep_for(2ms);
    }
  }
  void pumpHandshake() {
    pump([&] { return server_->current() != dtlsTransport::state::handshaking; }, 10s);
  }

  std::shared_ptr<const dtlsIdentity> identity_ = processDtlsIdentity();
  asio::io_context io_;
  udp::socket socket_{io_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  udp::endpoint peerAt_;
  bool peerKnown_ = false;
  std::unique_ptr<dtlsTransport> server_;
  std::string received_;
  std::unique_ptr<platform::Process> child_;
  std::unique_ptr<outputReader> out_;
};

TEST_F(DtlsOpenssl, SClientHandshakesAgreesOnSrtpAndExportsTheSameKeys) {
  const auto& peer = test::testCertificates().localhost;
  std::string peerFingerprint = opensslFingerprint(peer.cert);
  ASSERT_EQ(peerFingerprint.size(), 95u);
  ASSERT_NO_FATAL_FAILURE(startClient({"-cert", peer.cert, "-key", peer.key}, peerFingerprint));
  pumpHandshake();
  ASSERT_EQ(server_->current(), dtlsTransport::state::connected) << server_->failure().text() << "\n" << out_->text();
  auto keys = server_->srtpKeys();
  ASSERT_TRUE(keys);

  // What s_client prints once connected.
  pump([&] { return out_->text().find("Keying material: ") != std::string::npos; }, 5s);
  std::string text = out_->text();
  EXPECT_NE(text.find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_80"), std::string::npos) << text;
  auto at = text.find("Keying material: ");
  ASSERT_NE(at, std::string::npos) << text;
  std::string theirs = text.substr(at + 17, 120);
  // The exporter's layout: client key, server key, client salt, server salt; we are the server.
  EXPECT_EQ(theirs, upperHex(keys->remoteKey + keys->localKey + keys->remoteSalt + keys->localSalt));

  // Application data both ways: s_client sends its standard input and prints what it receives.
  ASSERT_FALSE(child_->stdinPipe()->write("from openssl\n"));
  pump([&] { return received_ == "from openssl\n"; }, 5s);
  EXPECT_EQ(received_, "from openssl\n");
  ASSERT_FALSE(server_->send("from the host\n"));
  pump([&] { return out_->text().find("from the host") != std::string::npos; }, 5s);
  EXPECT_NE(out_->text().find("from the host"), std::string::npos);

  // End of input: s_client sends close_notify and ends.
  child_->stdinPipe()->close();
  pump([&] { return server_->current() == dtlsTransport::state::closed; }, 5s);
  EXPECT_EQ(server_->current(), dtlsTransport::state::closed);
}

TEST_F(DtlsOpenssl, AClientWithoutACertificateIsRefused) {
  // Anyone on the path could complete a handshake that skips the certificate the SDP vouches for.
  ASSERT_NO_FATAL_FAILURE(startClient({}, opensslFingerprint(test::testCertificates().localhost.cert)));
  pumpHandshake();
  EXPECT_EQ(server_->current(), dtlsTransport::state::failed) << out_->text();
  EXPECT_NE(server_->failure().text().find("no certificate"), std::string::npos) << server_->failure().text();
  EXPECT_FALSE(server_->srtpKeys());
}

}  // namespace
}  // namespace host::webrtc
#endif
