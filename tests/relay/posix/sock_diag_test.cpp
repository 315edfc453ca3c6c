#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include "platform/peer_owner.h"
#include "platform/posix/sock_diag.h"
#include "platform/tcp_endpoint.h"

namespace host::platform {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string text(const tcp::endpoint& ep) {
  auto a = ep.address();
  return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(ep.port());
}

// The kernel's answer for one exact socket, over both families and the dual-stack case, where the client's
// IPv4 socket shows to the listener as a mapped address.
TEST(SockDiag, FindsTheExactSocketInEitherFamily) {
  struct Case {
    const char* listen;
    const char* dial;
  };
  for (Case c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"}, Case{"::", "127.0.0.1"}}) {
    asio::io_context ioc;
    tcp::acceptor acceptor(ioc, {asio::ip::make_address(c.listen), 0});
    tcp::socket client(ioc), server(ioc);
    client.connect({asio::ip::make_address(c.dial), acceptor.local_endpoint().port()});
    acceptor.accept(server);
    auto peer = *parseEndpoint(text(server.remote_endpoint()));
    auto local = *parseEndpoint(text(server.local_endpoint()));
    diagOwner owner = diagSocketOwner(peer, local);
    ASSERT_EQ(owner.kind, diagOwner::found) << c.listen << " " << c.dial;
    EXPECT_EQ(owner.uid, static_cast<unsigned long>(::geteuid()));
    // The server's own end is a socket too, but not the client's: the direction matters.
    EXPECT_EQ(diagSocketOwner(*parseEndpoint("127.0.0.1:1"), local).kind, diagOwner::absent) << c.listen;
  }
}

// A client of another user on this PC is not ours, though it connects from the same loopback address.
TEST(SockDiag, AnotherUsersClientIsNotOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // nobody: connects, then waits for the parent's verdict (the pipe closing).
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    asio::io_context own;
    tcp::socket s(own);
    boost::system::error_code ec;
    s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) ::_exit(3);
    ::close(hold[1]);
    char byte;
    (void)::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  tcp::socket server(ioc);
  acceptor.accept(server);
  const std::string peer = text(server.remote_endpoint()), local = text(server.local_endpoint());
  diagOwner owner = diagSocketOwner(*parseEndpoint(peer), *parseEndpoint(local));
  EXPECT_EQ(owner.kind, diagOwner::found);
  EXPECT_EQ(owner.uid, 65534u);
  EXPECT_FALSE(loopbackPeerIsOurs(peer, local));
  ::close(hold[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace host::platform
