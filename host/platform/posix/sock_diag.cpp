#include "platform/posix/sock_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::platform {

namespace {

bool isV4Mapped(const tcpEndpoint& e) {
  static const std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(e.addr.data(), prefix, sizeof prefix) == 0;
}

void putAddress(std::uint32_t* out, const tcpEndpoint& e, int family) {
  if (family == AF_INET)
    std::memcpy(out, e.addr.data() + 12, 4);
  else
    std::memcpy(out, e.addr.data(), 16);
}

// One exact-socket request in one family on an open sock_diag socket.
diagOwner askFamily(int fd, const tcpEndpoint& self, const tcpEndpoint& other, int family) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 req;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.header.nlmsg_seq = 1;
  msg.req.sdiag_family = std::uint8_t(family);
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_sport = htons(self.port);
  msg.req.id.idiag_dport = htons(other.port);
  putAddress(msg.req.id.idiag_src, self, family);
  putAddress(msg.req.id.idiag_dst, other, family);
  msg.req.id.idiag_cookie[0] = msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return {};
  alignas(nlmsghdr) char buf[8192];
  ssize_t len;
  do {
    len = ::recv(fd, buf, sizeof buf, 0);
  } while (len < 0 && errno == EINTR);
  if (len <= 0) return {};
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, std::uint32_t(len)); h = NLMSG_NEXT(h, len)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return {};
      int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
      // ENOENT: there is no such socket. Anything else says the question cannot be asked here.
      return {error == ENOENT ? diagOwner::absent : diagOwner::refused, 0};
    }
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return {diagOwner::found, static_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid};
  }
  return {};
}

}  // namespace

diagOwner diagSocketOwner(const tcpEndpoint& self, const tcpEndpoint& other) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return {};
  // The kernel answers at once; the limit only keeps a broken one from holding the request.
  timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  diagOwner answer{diagOwner::absent, 0};
  // An IPv4 client's socket is an IPv4 one, or an IPv6 one holding the mapped address.
  for (int family : {AF_INET, AF_INET6}) {
    if (family == AF_INET && !(isV4Mapped(self) && isV4Mapped(other))) continue;
    answer = askFamily(fd, self, other, family);
    if (answer.kind != diagOwner::absent) break;
  }
  ::close(fd);
  return answer;
}

}  // namespace host::platform
