#include "net/udp_socket.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <utility>  // before Asio: Boost 1.74 misses it

#include <boost/asio.hpp>

#include "base/task.h"

namespace host::net {

namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;

udp::endpoint toAsio(const udpEndpoint& e) {
  if (e.v6) {
    asio::ip::address_v6::bytes_type b;
    std::memcpy(b.data(), e.ip.data(), 16);
    return {asio::ip::address_v6(b), e.port};
  }
  asio::ip::address_v4::bytes_type b;
  std::memcpy(b.data(), e.ip.data(), 4);
  return {asio::ip::address_v4(b), e.port};
}

udpEndpoint fromAsio(const udp::endpoint& e) {
  udpEndpoint out;
  out.port = e.port();
  asio::ip::address a = e.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) {
    auto b = a.to_v4().to_bytes();
    std::memcpy(out.ip.data(), b.data(), 4);
  } else {
    out.v6 = true;
    auto b = a.to_v6().to_bytes();
    std::memcpy(out.ip.data(), b.data(), 16);
  }
  return out;
}

// Room for bursts of media packets and for what arrives while the reader is busy.
constexpr int kSocketBuffer = 1 << 20;

}  // namespace

struct udpSockets::impl {
  asio::io_context ioc{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);
  struct entry {
    explicit entry(asio::io_context& ioc) : sock(ioc) {}
    udp::socket sock;
    udpEndpoint local;
    bool armed = false;  // a readiness wait is pending
  };
  std::vector<std::unique_ptr<entry>> socks;
};

udpSockets::udpSockets() : p_(std::make_unique<impl>()) {}

udpSockets::~udpSockets() {
  boost::system::error_code ec;
  for (auto& e : p_->socks) e->sock.close(ec);
}

Result<int> udpSockets::open(const udpEndpoint& local) {
  auto e = std::make_unique<impl::entry>(p_->ioc);
  boost::system::error_code ec;
  udp::endpoint at = toAsio(local);
  e->sock.open(at.protocol(), ec);
  if (!ec && local.v6) e->sock.set_option(asio::ip::v6_only(true), ec);
  if (!ec) e->sock.bind(at, ec);
  if (!ec) e->sock.non_blocking(true, ec);
  if (ec) return fail<int>(Error("UDP " + at.address().to_string() + ": " + ec.message()));
  boost::system::error_code ignored;
  e->sock.set_option(asio::socket_base::receive_buffer_size(kSocketBuffer), ignored);
  e->sock.set_option(asio::socket_base::send_buffer_size(kSocketBuffer), ignored);
  e->local = fromAsio(e->sock.local_endpoint(ec));
  if (ec) return fail<int>(Error("UDP: " + ec.message()));
  p_->socks.push_back(std::move(e));
  return {int(p_->socks.size() - 1), {}};
}

int udpSockets::size() const { return int(p_->socks.size()); }

udpEndpoint udpSockets::local(int s) const { return p_->socks.at(s)->local; }

bool udpSockets::sendTo(int s, std::string_view datagram, const udpEndpoint& to) {
  boost::system::error_code ec;
  // A synchronous send on a non-blocking socket is one system call: it does not touch the reader's waits.
  size_t n = p_->socks.at(s)->sock.send_to(asio::buffer(datagram.data(), datagram.size()), toAsio(to), 0, ec);
  return !ec && n == datagram.size();
}

bool udpSockets::receive(int s, std::string& buf, udpEndpoint& from) {
  auto& sock = p_->socks.at(s)->sock;
  boost::system::error_code ec;
  buf.resize(65536);
  udp::endpoint sender;
  // Errors such as ICMP "port unreachable" from an earlier send are reported here on some systems: skipped.
  for (int tries = 0; tries < 8; ++tries) {
    size_t n = sock.receive_from(asio::buffer(buf.data(), buf.size()), sender, 0, ec);
    if (!ec) {
      buf.resize(n);
      from = fromAsio(sender);
      return true;
    }
    if (ec == asio::error::would_block || ec == asio::error::try_again) break;
  }
  buf.clear();
  return false;
}

void udpSockets::waitUntil(std::chrono::steady_clock::time_point deadline) {
  for (auto& e : p_->socks) {
    if (e->armed) continue;
    e->armed = true;
    e->sock.async_wait(udp::socket::wait_read, [entry = e.get()](const boost::system::error_code&) {
      entry->armed = false;
    });
  }
  p_->ioc.run_one_until(deadline);
}

void udpSockets::wake() {
  asio::post(p_->ioc, [] {});
}

std::vector<udpEndpoint> resolveUdp(const std::string& name, std::uint16_t port, std::chrono::milliseconds limit) {
  boost::system::error_code ec;
  asio::ip::address numeric = asio::ip::make_address(name, ec);
  if (!ec) return {fromAsio(udp::endpoint(numeric, port))};
  struct lookup {
    std::mutex mu;
    std::condition_variable done;
    bool finished = false;
    std::vector<udpEndpoint> found;
  };
  auto l = std::make_shared<lookup>();
  // The system's resolver cannot be cancelled: a slow one finishes on its own thread after we stopped waiting.
  Error started = startTask("udp-resolve", [l, name, port] {
    asio::io_context ioc(1);
    udp::resolver resolver(ioc);
    boost::system::error_code rec;
    auto results = resolver.resolve(name, std::to_string(port), rec);
    std::vector<udpEndpoint> found;
    if (!rec)
      for (const auto& r : results) found.push_back(fromAsio(r.endpoint()));
    std::lock_guard lock(l->mu);
    l->found = std::move(found);
    l->finished = true;
    l->done.notify_all();
  });
  if (started) return {};
  std::unique_lock lock(l->mu);
  l->done.wait_for(lock, limit, [&] { return l->finished; });
  return l->found;
}

}  // namespace host::net
