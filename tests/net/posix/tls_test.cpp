/*
 * Downloads 200 MiB over HTTPS to a file and checks the size, the hash and how far the process's
 * memory grew, then hashes the file again from disk.
 */
#include <gtest/gtest.h>

#include "crypto/sha256.h"
#include "net/download.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "support/pattern_body.h"
#include "support/resident_memory.h"
#include "support/test_folder.h"
#include "support/tls_servers.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;
using test::TlsServers;

TEST(Https, LargeDownloadStreamsInBoundedMemory) {
  const TlsServers* s = test::tlsServers(nullptr);
  test::TempFolder dir;
  const std::uint64_t n = 200ull << 20;
  crypto::Sha256 want;
  const test::PatternBody pattern;
  // Hashes the expected content block by block, so the test never holds all 200 MiB either.
  for (std::uint64_t i = 0; i * test::PatternBody::kBlock < n; ++i) want.update(pattern.block(i, n));
  const std::string target = platform::joinPath(dir.path(), "big.zip");

  // Starts after the expected hash is done and is read before the file is read back, so the growth
  // covers the download alone.
  test::ResidentPeak peak;
  auto r = downloadFile(s->https(TlsServers::Localhost, "/bytes?n=" + std::to_string(n)), target);
  const std::uint64_t growth = peak.growth();
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.bytes, n);
  // A download that kept the whole body in memory would grow by about 200 MiB, far over these 16.
  EXPECT_LT(growth, 16u << 20) << "resident memory grew by " << growth << " bytes";
  EXPECT_EQ(crypto::toHex(r.value.sha256), crypto::toHex(want.finish().value));
  // The file itself, read back.
  auto file = platform::openForRead(target);
  ASSERT_TRUE(file.ok());
  crypto::Sha256 onDisk;
  std::string buf(1 << 20, '\0');
  std::uint64_t size = 0;
  for (;;) {
    auto got = file.value->read(buf.data(), buf.size());
    ASSERT_TRUE(got.ok());
    if (got.value == 0) break;
    size += got.value;
    onDisk.update(std::string_view(buf.data(), got.value));
  }
  EXPECT_EQ(size, n);
  EXPECT_EQ(onDisk.finish().value, r.value.sha256);
}

}  // namespace
}  // namespace host::net
