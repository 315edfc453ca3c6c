/*
 * Runs registration and the control session against the fake relay through a TLS proxy, with
 * certificate checking pointed at the test CA. One test follows a session from registering to the
 * dropped socket; the other presents two certificates that must be refused. The CA setting is
 * process-wide, so the fixture saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/strings.h"
#include "platform/system.h"
#include "relay/register.h"
#include "relay/relay_ctl.h"
#include "relay/relay_fixture.h"
#include "support/posix/test_ca.h"
#include "support/posix/tls_proxy.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// The fake relay behind TLS, with the test CA trusted.
class RelayTlsTest : public test::RelayTest {
 protected:
  RelayTlsTest() : savedCa_(platform::getEnv("SSL_CERT_FILE")) {
    platform::setEnv("SSL_CERT_FILE", test::testCertificates().caFile);
  }
  // A variable that was unset before is handed back with an empty value.
  ~RelayTlsTest() override { platform::setEnv("SSL_CERT_FILE", savedCa_.value_or("")); }
  static std::string httpsUrl(const test::TlsProxy& proxy) {
    return "https://localhost:" + std::to_string(proxy.port());
  }

 private:
  std::optional<std::string> savedCa_;
};

TEST_F(RelayTlsTest, RegistersAndHoldsTheControlSocketOverTls) {
  test::TlsProxy proxy(relay.port(), test::testCertificates().localhost.cert, test::testCertificates().localhost.key);
  options().relay = httpsUrl(proxy);
  auto reg = relayEnsureRegistered();
  ASSERT_TRUE(reg.ok()) << reg.err.text();
  // relayCtl blocks for as long as the socket lives, so it needs its own thread; dropControl below
  // is what lets the join return.
  std::thread ctl([&] { relayCtl(reg.value, [](const relayConf&, const tunnelOpen&) {}); });
  ASSERT_TRUE(relay.waitControlSessions(1, 10s));
  ASSERT_TRUE(relay.waitControlMessages(1, 10s));
  EXPECT_EQ(relay.controlMessages()[0].data, R"({"t":"url","url":""})");
  ASSERT_FALSE(relay.sendControl(R"({"t":"paircode","code":"42","ttl":60})"));
  for (int i = 0; i < 500 && relayStatusNow().pairCode.empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(relayStatusNow().pairCode, "42");
  relay.dropControl();
  ctl.join();
  EXPECT_TRUE(log.has("已連上中繼"));
  EXPECT_TRUE(log.has("中繼斷線"));
}

TEST_F(RelayTlsTest, AnotherNamesCertificateOrAnUnknownCaIsRefused) {
  for (const auto* cert : {&test::testCertificates().otherHost, &test::testCertificates().unknownCa}) {
    test::TlsProxy proxy(relay.port(), cert->cert, cert->key);
    relayCtl({httpsUrl(proxy), "hid", "topsecret"}, [](const relayConf&, const tunnelOpen&) {});
    options().relay = httpsUrl(proxy);
    EXPECT_FALSE(relayEnsureRegistered().ok());
  }
  // Two certificates with one relayCtl call each give two lines. Each must mention the
  // certificate, so a failure for another reason does not count.
  int refused = 0;
  for (auto& l : log.lines()) refused += startsWith(l, "連不上中繼： ") && contains(l, "certificate");
  EXPECT_EQ(refused, 2) << log.text();
  EXPECT_EQ(log.text().find("topsecret"), std::string::npos);
  EXPECT_TRUE(relay.controlDials().empty());
  EXPECT_TRUE(relay.registrations().empty());
}

}  // namespace
}  // namespace host
