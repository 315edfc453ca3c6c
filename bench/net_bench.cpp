// HTTPS download throughput of downloadFile against curl on the same URL (and of downloadFile with the self-update's
// stall limit, whose reads each wait under a timer), and SHA-256 speed against
// sha256sum on the same file. The server is the tests' TLS front (test CA from the openssl command) before
// a loopback HTTP server sending a generated body.
//
//   build/bench/net_bench [megabytes]     (default 512)
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "net/download.h"
#include "net/server_fixture.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "support/http_test_routes.h"
#include "support/posix/test_ca.h"
#include "support/posix/tls_proxy.h"
#include "support/test_folder.h"

using namespace host;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds (user and system) of this thread, or of the waited-for children.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
  const std::uint64_t bytes = megabytes << 20;
  const auto& certs = test::testCertificates();
  platform::setEnv("SSL_CERT_FILE", certs.caFile);
  net::TestServer plain([](net::Response& w, net::Request& r) { test::serveTestRoute(w, r); });
  test::TlsProxy tls(plain.port(), certs.localhost.cert, certs.localhost.key);
  test::TempFolder dir;
  const std::string url = "https://localhost:" + std::to_string(tls.port()) + "/bytes?n=" + std::to_string(bytes);
  const std::string file = platform::joinPath(dir.path(), "body");

  // Wall-clock speed, and the client's CPU time, which a busy machine disturbs less: the download runs on
  // this thread (the servers on others), curl in a child.
  std::vector<double> ours, curl, oursCpu, curlCpu, stall, stallCpu;
  auto download = [&](const net::DownloadOptions& options, std::vector<double>& speed, std::vector<double>& cpuUsed) {
    auto start = Clock::now();
    double cpu = cpuSeconds(RUSAGE_THREAD);
    auto r = net::downloadFile(url, file, options);
    if (!r.ok()) {
      fmt::print(stderr, "download: {}\n", r.err.text());
      return false;
    }
    speed.push_back(bytes / secondsSince(start) / 1e6);
    cpuUsed.push_back(cpuSeconds(RUSAGE_THREAD) - cpu);
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    if (!download({}, ours, oursCpu)) return 1;
    if (!download({.stallLimit = std::chrono::seconds(120)}, stall, stallCpu)) return 1;
    auto start = Clock::now();
    double cpu = cpuSeconds(RUSAGE_CHILDREN);
    std::string cmd = "curl -sS --fail --cacert '" + certs.caFile + "' -o '" + file + "' '" + url + "'";
    if (std::system(cmd.c_str()) != 0) return 1;
    curl.push_back(bytes / secondsSince(start) / 1e6);
    curlCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
  }
  double o = median(ours), c = median(curl);
  fmt::print("HTTPS download of {} MB, median of 3: downloadFile {:.0f} MB/s, curl {:.0f} MB/s ({:.0f} %)\n",
             megabytes, o, c, 100 * o / c);
  fmt::print("client CPU, median of 3: downloadFile {:.2f} s, curl {:.2f} s\n", median(oursCpu), median(curlCpu));
  fmt::print("with a 120 s stall limit, median of 3: {:.0f} MB/s, client CPU {:.2f} s\n", median(stall),
             median(stallCpu));

  // SHA-256 of the file just written, read in 1 MiB pieces as a download would hand them over.
  std::vector<double> hash, tool;
  std::string buf(1 << 20, '\0');
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    auto in = platform::openForRead(file);
    crypto::Sha256 sha;
    for (;;) {
      auto got = in.value->read(buf.data(), buf.size());
      if (!got.ok() || got.value == 0) break;
      sha.update(std::string_view(buf.data(), got.value));
    }
    auto digest = sha.finish();
    hash.push_back(bytes / secondsSince(start) / 1e6);
    start = Clock::now();
    std::string cmd = "sha256sum '" + file + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return 1;
    tool.push_back(bytes / secondsSince(start) / 1e6);
    if (round == 0) fmt::print("digest {}\n", crypto::toHex(digest.value));
  }
  double h = median(hash), t = median(tool);
  fmt::print("SHA-256 of {} MB, median of 3: Sha256 {:.0f} MB/s, sha256sum {:.0f} MB/s ({:.0f} %)\n", megabytes, h, t,
             100 * h / t);
  return 0;
}
