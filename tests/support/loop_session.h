#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/signal.h"
#include "core/registry.h"
#include "net/tcp_listen.h"
#include "stream/session.h"

namespace host::test {

// The header and payload of one packet of the server's video stream.
inline std::string videoPacket(std::string_view payload, bool config, bool key, std::uint64_t pts) {
  std::uint64_t word = pts | (config ? 1ull << 62 : 0) | (key ? 1ull << 61 : 0);
  std::string p;
  for (int i = 7; i >= 0; --i) p += char(word >> (8 * i));
  auto len = std::uint32_t(payload.size());
  for (int i = 3; i >= 0; --i) p += char(len >> (8 * i));
  p += payload;
  return p;
}

inline std::string sizePacket(std::uint32_t w, std::uint32_t h) {
  std::string p(1, char(0x80));
  p += std::string(3, '\0');
  for (int i = 3; i >= 0; --i) p += char(w >> (8 * i));
  for (int i = 3; i >= 0; --i) p += char(h >> (8 * i));
  return p;
}

// A session whose server is the test itself: the video and control connections run over loopback TCP, the
// test writes the server's side and reads what the host sent. The device record is registered under index.
struct LoopSession {
  devicePtr dev;
  sessionPtr s;
  net::TcpConnPtr serverVideo;    // the test writes the video stream here
  net::TcpConnPtr serverControl;  // the test reads control messages here
  std::shared_ptr<Signal> readerDone = std::make_shared<Signal>();

  LoopSession() = default;
  LoopSession(LoopSession&&) = default;
  // Closes the session and waits for its reader, so no task of it outlives the test.
  ~LoopSession() {
    if (!s) return;
    s->close();
    s->cleanedUp.waitFor(std::chrono::seconds(10));  // a close on another task may still be running
    if (readerStarted) readerDone->waitFor(std::chrono::seconds(10));
  }
  bool readerStarted = false;

  // withReader: start readVideo as a real session does (the test then feeds serverVideo).
  static LoopSession make(int index, bool withReader = true) {
    LoopSession loop;
    loop.dev = putDev({.Index = index, .Name = "loop", .Serial = "loop-" + std::to_string(index)});
    auto listener = net::listenTcp("127.0.0.1", 0);
    if (!listener.ok()) throw std::runtime_error(listener.err.text());
    auto s = std::make_shared<session>();
    s->dev = loop.dev;
    s->devFields = static_cast<const deviceFields&>(*loop.dev);
    for (auto* pair : {&s->video, &s->control}) {
      auto dialed = net::dialTcp("127.0.0.1", listener.value->port());
      auto accepted = listener.value->accept();
      if (!dialed.ok() || !accepted.ok()) throw std::runtime_error("loopback connection failed");
      *pair = std::move(dialed.value);
      (pair == &s->video ? loop.serverVideo : loop.serverControl) = std::move(accepted.value);
    }
    loop.s = s;
    {
      std::lock_guard lock(loop.dev->mu);
      loop.dev->sess = s;
    }
    if (withReader) {
      loop.readerStarted = true;
      std::thread([s, done = loop.readerDone] {
        s->readVideo();
        done->set();
      }).detach();
    }
    return loop;
  }

  void feed(const std::string& bytes) const { serverVideo->writeAll(bytes); }

  // Reads exactly n control bytes the host wrote.
  std::string readControl(size_t n) const {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      auto r = serverControl->read(out.data() + got, n - got, std::chrono::seconds(5));
      if (!r.ok() || r.value == 0) break;
      got += r.value;
    }
    out.resize(got);
    return out;
  }
};

}  // namespace host::test
