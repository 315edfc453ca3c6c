/*
 * Opens outgoing TCP connections and wraps connected sockets in blocking reads and writes with
 * optional time limits. A blocking call cannot be timed by itself, so a timer shuts the socket
 * down under it, which makes the call return, and a shared flag then tells a timeout from other
 * endings. The connection, its timers and close() meet in one state guarded by a mutex.
 */
#include "net/tcp.h"

#include <mutex>

#include "base/timers.h"
#include "net/beast.h"

namespace host::net {

using namespace detail;

namespace {

// What the time-limit watchdog and close() share. The descriptor is shut down, never closed, while other
// threads may still block on it, so it cannot be reused under them; only the destructor closes it.
struct ShutdownState {
  std::mutex mu;
#ifdef _WIN32
  SOCKET handle = INVALID_SOCKET;
#else
  int handle = -1;
#endif
  bool open = true;  // false once the socket object was destroyed
  bool shut = false;
  bool timedOut = false;

  void shutdownLocked() {
    // After the destructor has run, the handle's number may belong to another socket, so a late
    // timer must not touch it.
    if (!open || shut) return;
    shut = true;
#ifdef _WIN32
    ::shutdown(handle, SD_BOTH);
#else
    ::shutdown(handle, SHUT_RDWR);
#endif
  }
};

class AsioTcpConn final : public TcpConn {
 public:
  explicit AsioTcpConn(std::unique_ptr<asio::io_context> ioc, tcp::socket socket)
      : ioc_(std::move(ioc)), socket_(std::move(socket)), state_(std::make_shared<ShutdownState>()) {
    state_->handle = socket_.native_handle();
  }

  ~AsioTcpConn() override {
    {
      // The state is marked before the socket closes: a timer callback that already holds the
      // state waits for mu, then finds open false and does nothing.
      std::lock_guard lock(state_->mu);
      state_->shutdownLocked();
      state_->open = false;
    }
    beast::error_code ec;
    socket_.close(ec);
  }

  Result<size_t> read(char* buf, size_t n, std::optional<std::chrono::milliseconds> limit) override {
    auto watchdog = arm(limit);
    beast::error_code ec;
    size_t got = socket_.read_some(asio::buffer(buf, n), ec);
    if (disarm(watchdog)) return fail<size_t>(Error("read tcp: i/o timeout"));
    if (ec == asio::error::eof) return {0, {}};
    if (ec) return fail<size_t>(Error("read tcp: " + ec.message()));
    return {got, {}};
  }

  Error writeAll(std::string_view data, std::optional<std::chrono::milliseconds> limit) override {
    auto watchdog = arm(limit);
    beast::error_code ec;
    asio::write(socket_, asio::buffer(data.data(), data.size()), ec);
    if (disarm(watchdog)) return Error("write tcp: i/o timeout");
    if (ec) return Error("write tcp: " + ec.message());
    return Error();
  }

  void close() override {
    std::lock_guard lock(state_->mu);
    state_->shutdownLocked();
  }

 private:
  std::optional<timers::TimerId> arm(std::optional<std::chrono::milliseconds> limit) {
    if (!limit) return std::nullopt;
    std::weak_ptr<ShutdownState> weak = state_;
    return timers::after(*limit, [weak] {
      auto state = weak.lock();
      if (!state) return;
      std::lock_guard lock(state->mu);
      // An earlier close() leaves timedOut false, so the interrupted call reports its own error or
      // the end of the stream, not a timeout.
      if (!state->shut) state->timedOut = true;
      state->shutdownLocked();
    });
  }

  // True when the watchdog fired before the operation finished.
  bool disarm(const std::optional<timers::TimerId>& watchdog) {
    if (!watchdog) return false;
    timers::cancel(*watchdog);
    std::lock_guard lock(state_->mu);
    // A limit that ran out just as the call finished still counts, because the socket is already
    // shut down. The flag is never reset.
    return state_->timedOut;
  }

  // Declared before socket_ so that it is destroyed after it; a socket must not outlive its
  // io_context.
  std::unique_ptr<asio::io_context> ioc_;
  tcp::socket socket_;
  std::shared_ptr<ShutdownState> state_;
};

}  // namespace

TcpConnPtr detail::wrapTcpSocket(std::unique_ptr<asio::io_context> ioc, tcp::socket socket) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  return std::make_unique<AsioTcpConn>(std::move(ioc), std::move(socket));
}

Result<TcpConnPtr> dialTcp(const std::string& host, int port) {
  auto ioc = std::make_unique<asio::io_context>();
  tcp::resolver resolver(*ioc);
  beast::error_code ec;
  auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  std::string where = "dial tcp " + host + ":" + std::to_string(port);
  if (ec) return fail<TcpConnPtr>(Error(where + ": " + ec.message()));
  tcp::socket socket(*ioc);
  // Tries the resolved endpoints in turn until one accepts; ec holds the last failure when none
  // does.
  asio::connect(socket, endpoints, ec);
  if (ec) return fail<TcpConnPtr>(Error(where + ": " + ec.message()));
  return {wrapTcpSocket(std::move(ioc), std::move(socket)), {}};
}

}  // namespace host::net
