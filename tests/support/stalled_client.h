#pragma once

#include <boost/asio.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace host::test {

// A client that keeps a server waiting: it connects to 127.0.0.1:port, sends what it is told (all at once or a
// byte at a time), and watches for the server to close the connection.
class StalledClient {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StalledClient(int port) : socket_(ioc_) {
    boost::system::error_code ec;
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    connected_ = !ec;
    start_ = Clock::now();
  }

  bool connected() const { return connected_; }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

  void send(const std::string& bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
  }
  // While waitClosed runs: one byte of bytes every gap, until they are sent or a write fails.
  void trickle(std::string bytes, std::chrono::milliseconds gap) {
    trickle_ = std::move(bytes);
    gap_ = gap;
  }
  // Restarts the clock that waitClosed measures from.
  void restartClock() { start_ = Clock::now(); }

  struct Outcome {
    bool closed = false;           // the server ended the connection within the wait
    std::string received;          // what it sent before
    std::chrono::milliseconds after{0};  // from the connection (or restartClock) to the end
  };

  // Reads until the server closes, for at most limit.
  Outcome waitClosed(std::chrono::milliseconds limit) {
    Outcome out;
    auto buf = std::make_shared<std::array<char, 4096>>();
    std::function<void()> readMore = [&] {
      socket_.async_read_some(boost::asio::buffer(*buf), [&, buf](const boost::system::error_code& ec, size_t n) {
        out.received.append(buf->data(), n);
        if (ec == boost::asio::error::operation_aborted) return;  // the wait is over
        if (ec) {
          out.closed = true;
          out.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
          ioc_.stop();
          return;
        }
        readMore();
      });
    };
    readMore();
    boost::asio::steady_timer timer(ioc_);
    size_t next = 0;
    std::function<void()> sendNext = [&] {
      if (next >= trickle_.size()) return;
      timer.expires_after(gap_);
      timer.async_wait([&](const boost::system::error_code& ec) {
        if (ec) return;
        boost::asio::async_write(socket_, boost::asio::buffer(&trickle_[next], 1),
                                 [&](const boost::system::error_code& wec, size_t) {
                                   ++next;
                                   if (!wec) sendNext();
                                 });
      });
    };
    sendNext();
    ioc_.restart();
    ioc_.run_for(limit);
    // Nothing of this wait may run in a later one.
    boost::system::error_code ignored;
    timer.cancel();
    socket_.cancel(ignored);
    ioc_.restart();
    ioc_.poll();
    trickle_.clear();
    return out;
  }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
  bool connected_ = false;
  Clock::time_point start_;
  std::string trickle_;
  std::chrono::milliseconds gap_{0};
};

}  // namespace host::test
