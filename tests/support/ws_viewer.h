#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/queue.h"
#include "base/signal.h"
#include "net/websocket.h"

namespace host::test {

// A phone's end of "/ws": a reader thread queues every message; with acknowledging on it answers every video
// message with {"t":"a","n":total bytes}, as the phone app does.
class ViewerClient {
 public:
  using Message = net::WebSocket::Message;
  using OnVideo = std::function<void(const std::string&)>;

  static std::unique_ptr<ViewerClient> open(const std::string& url, bool acknowledge, OnVideo onVideo = nullptr) {
    auto ws = net::dialWebSocket(url);
    if (!ws.ok()) return nullptr;
    return over(std::move(ws.value), acknowledge, std::move(onVideo));
  }

  // The same on a socket opened another way, such as the relay's end of a tunnel.
  static std::unique_ptr<ViewerClient> over(net::WebSocketPtr ws, bool acknowledge, OnVideo onVideo = nullptr) {
    return std::unique_ptr<ViewerClient>(new ViewerClient(std::move(ws), acknowledge, std::move(onVideo)));
  }

  ~ViewerClient() {
    ws_->closeNow();
    reader_.join();
  }

  // The next message, or nothing when none came within limit or the connection ended.
  std::optional<Message> next(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return inbox_.takeFor(limit);
  }
  // The next text message, skipping video.
  std::optional<std::string> nextText(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto m = next(left);
      if (!m) return std::nullopt;
      if (!m->binary) return m->data;
    }
  }
  void send(const std::string& text) { ws_->sendText(text); }
  // The connection ended (the host closed it or the reading failed).
  bool waitEnded(std::chrono::milliseconds limit) { return ended_.waitFor(limit); }
  std::int64_t videoBytes() const { return videoBytes_; }
  std::int64_t videoMessages() const { return videoMessages_; }
  net::WebSocket& socket() { return *ws_; }

 private:
  ViewerClient(net::WebSocketPtr ws, bool acknowledge, OnVideo onVideo)
      : ws_(std::move(ws)), acknowledge_(acknowledge), onVideo_(std::move(onVideo)), inbox_(1 << 20) {
    reader_ = std::thread([this] { readLoop(); });
  }

  void readLoop() {
    while (true) {
      auto m = ws_->read();
      if (!m.ok()) break;
      if (m.value.binary) {
        if (onVideo_) onVideo_(m.value.data);
        videoBytes_ += std::int64_t(m.value.data.size());
        ++videoMessages_;
        if (acknowledge_) ws_->sendText(R"({"t":"a","n":)" + std::to_string(videoBytes_) + "}");
      }
      inbox_.offer(std::move(m.value));
    }
    inbox_.close();
    ended_.set();
  }

  net::WebSocketPtr ws_;
  bool acknowledge_;
  OnVideo onVideo_;
  BoundedQueue<Message> inbox_;
  std::atomic<std::int64_t> videoBytes_{0};
  std::atomic<std::int64_t> videoMessages_{0};
  Signal ended_;
  std::thread reader_;
};

}  // namespace host::test
