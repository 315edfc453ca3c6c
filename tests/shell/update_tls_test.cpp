/*
 * Runs the update check twice with the same version and digest, changing only the certificate of
 * the server that offers the file. The first check must leave the executable alone and the second
 * must replace it. The manifest comes over plain HTTP from a separate local server.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "base/json.h"
#include "crypto/sha256.h"
#include "log_capture.h"
#include "net/download.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "shell/shell_settings.h"
#include "shell/update.h"
#include "test_folder.h"
#include "tls_servers.h"

namespace host {
namespace {

// The new executable comes over HTTPS: a server whose certificate the system does not trust gets nothing
// written next to the executable, a trusted one completes the update.
TEST(UpdateTls, TheDownloadChecksTheServerCertificate) {
  std::string whyNot;
  const test::TlsServers* tls = test::tlsServers(&whyNot);
  // Without usable TLS servers nothing can be tested, so the test is skipped with the reason
  // given.
  if (!tls) GTEST_SKIP() << whyNot;
  test::TempFolder folder;
  std::mutex mu;
  std::string manifest;
  // The handler uses mu and manifest by reference; both are declared earlier and so outlive the
  // server.
  net::TestServer api([&](net::Response& w, net::Request&) {
    std::lock_guard lock(mu);
    net::replyJson(w, manifest);
  });
  ShellSettings saved = shellSettings();
  const std::string exe = platform::joinPath(folder.path(), "Corvane");
  platform::writeFile(exe, "old");
  int exits = 0;
  shellSettings().exePath = exe;
  shellSettings().manifestBase = api.url("");
  shellSettings().startExe = [](const std::string&, const std::vector<std::string>&) { return Error(); };
  shellSettings().exitProcess = [&](int) { ++exits; };

  // Fetching the file directly gives the digest to expect. It also proves that the trusted server
  // works, so a later refusal is not due to a broken setup.
  auto trusted = net::downloadFile(tls->https(test::TlsServers::Localhost, "/bytes?n=5000"),
                                   platform::joinPath(folder.path(), "expected"));
  ASSERT_TRUE(trusted.ok()) << trusted.err.text();
  const std::string digest = crypto::toHex(trusted.value.sha256);
  auto offer = [&](test::TlsServers::Cert cert) {
    // Held only while the text is replaced; the server needs it to answer the check that follows.
    std::lock_guard lock(mu);
    manifest = Json{{"version", "0.6.18"}, {"url", tls->https(cert, "/bytes?n=5000")}, {"sha256", digest}}.dump();
  };

  {
    test::LogCapture log;
    // Version and digest are both right here, so only the certificate can cause the failure.
    offer(test::TlsServers::UnknownCa);
    checkUpdate();
    EXPECT_EQ(log.starting("下載新版失敗： ").size(), 1u);
    EXPECT_FALSE(platform::fileExists(exe + ".new"));
    EXPECT_EQ(platform::readFile(exe).value, "old");
    EXPECT_EQ(exits, 0);
  }
  offer(test::TlsServers::Localhost);
  checkUpdate();
  EXPECT_EQ(crypto::toHex(crypto::sha256(platform::readFile(exe).value).value), digest);
  // The counter runs over both checks: 0 after the refused one, 1 after this one.
  EXPECT_EQ(exits, 1);
  shellSettings() = saved;
}

}  // namespace
}  // namespace host
