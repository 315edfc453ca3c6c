/*
 * Checks how a loopback connection is traced to the user who owns it: endpoint texts are parsed,
 * rows in the format of Linux's /proc/net/tcp are decoded, and the owner is looked up by the
 * connection's two ends. One test uses a live connection of this process, the others fixed
 * strings. parseEndpoint also builds the expected values of the row tests, so look at its own test
 * first when several fail.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include "platform/peer_owner.h"
#include "platform/proc_net_tcp.h"
#include "platform/tcp_endpoint.h"

namespace host::platform {
namespace {

TEST(TcpEndpoint, ParsesWhatTheServerReports) {
  auto v4 = parseEndpoint("127.0.0.1:8790");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->port, 8790);
  EXPECT_TRUE(v4->isLoopback());
  // An IPv4-mapped IPv6 address must equal the plain IPv4 one, or the two spellings of one peer
  // would not match.
  EXPECT_EQ(*v4, *parseEndpoint("[::ffff:127.0.0.1]:8790"));
  EXPECT_TRUE(parseEndpoint("127.3.2.1:1")->isLoopback());
  EXPECT_TRUE(parseEndpoint("[::1]:1")->isLoopback());
  EXPECT_FALSE(parseEndpoint("10.0.0.1:1")->isLoopback());
  EXPECT_FALSE(parseEndpoint("[::2]:1")->isLoopback());
  EXPECT_FALSE(parseEndpoint("[::ffff:10.0.0.1]:1")->isLoopback());
  // 65536 is one above the largest port, IPv6 needs both brackets, and host names are not
  // resolved.
  for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:x", "::1:80", "[::1:80",
                          "host:80"})
    EXPECT_FALSE(parseEndpoint(bad)) << bad;
}

// The program's own connection to itself belongs to its own user.
TEST(PeerOwner, OwnConnectionIsOurs) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket client(ioc), server(ioc);
  // Connecting before accept does not block for good: the kernel completes the handshake for a
  // listening socket.
  client.connect(acceptor.local_endpoint());
  acceptor.accept(server);
  auto text = [](const asio::ip::tcp::endpoint& ep) { return ep.address().to_string() + ":" + std::to_string(ep.port()); };
  EXPECT_TRUE(loopbackPeerIsOurs(text(server.remote_endpoint()), text(server.local_endpoint())));
  // No such connection: nobody's.
  EXPECT_FALSE(loopbackPeerIsOurs("127.0.0.1:1", text(server.local_endpoint())));
  EXPECT_FALSE(loopbackPeerIsOurs("nonsense", text(server.local_endpoint())));
}

TEST(ProcNetTcp, ReadsRowsOfBothTables) {
  auto row = parseProcTcpLine(
      "   3: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0000 20 4");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->local, *parseEndpoint("127.0.0.1:8080"));
  EXPECT_EQ(row->remote, *parseEndpoint("127.0.0.1:50000"));
  EXPECT_EQ(row->uid, 1000u);
  // IPv6 is four 32-bit words, each byte-reversed, so FFFF0000 0100007F ends a mapped 127.0.0.1.
  auto v6 = parseProcTcpLine(
      "   0: 00000000000000000000000001000000:1F90 0000000000000000FFFF00000100007F:C350 01 00000000:00000000 "
      "00:00000000 00000000 65534 0 99 1");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->local, *parseEndpoint("[::1]:8080"));
  EXPECT_EQ(v6->remote, *parseEndpoint("127.0.0.1:50000"));
  EXPECT_EQ(v6->uid, 65534u);
  for (const char* bad : {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid",
                          "", "   3: 0100007F:1F90 0100007F:C350 01 0:0 00:0 0", "   3: 0100007:1F90 0100007F:C350 01 a b c 1",
                          "   3: 0100007F:1F90 0100007F:C35G 01 a b c 1", "   3: 0100007F:1F90 0100007F:C350 01 a b c -1"})
    EXPECT_FALSE(parseProcTcpLine(bad)) << bad;
}

TEST(ProcNetTcp, FindsTheOwnerInATable) {
  std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 3 1";
  auto client = *parseEndpoint("127.0.0.1:50000");
  auto server = *parseEndpoint("127.0.0.1:8080");
  // The first endpoint is the socket whose owner is wanted: client first finds row 1, server first
  // finds row 2. Uid 0 is a found owner, unlike the empty result below.
  EXPECT_EQ(tableSocketOwner(table, client, server), 1000u);
  EXPECT_EQ(tableSocketOwner(table, server, client), 0u);
  EXPECT_FALSE(tableSocketOwner(table, client, *parseEndpoint("127.0.0.1:8081")));
  EXPECT_FALSE(tableSocketOwner("", client, server));
}

}  // namespace
}  // namespace host::platform
