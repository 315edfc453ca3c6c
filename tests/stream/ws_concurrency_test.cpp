/*
 * Drives two sessions at once to check that control messages sent on behalf of several viewers do
 * not mix on the wire. Four viewer threads send touches through the /ws route, two feed threads
 * keep video flowing, and two reader threads cut each device's control bytes into touches and
 * count them as whole or broken. The counts are compared only after the threads have joined, and
 * the shared stream times and options are put back at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/options.h"
#include "net/server_fixture.h"
#include "stream/timing.h"
#include "stream/ws_handler.h"
#include "loop_session.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Phones on two devices at once, every one copying its touches to the other device through "ids", while both
// sessions fan out video: every control message must reach its device whole.
TEST(WsConcurrency, ManyPhonesDriveTwoDevicesWhileVideoFansOut) {
  test::TempFolder folder;
  options().tools = folder.path();
  auto saved = streamTimes();
  streamTimes().idleEnd = 100ms;
  auto a = test::LoopSession::make(920);
  auto b = test::LoopSession::make(921);
  net::Router router;
  router.add("/ws", handleWS);
  auto server = std::make_unique<net::TestServer>([router](net::Response& w, net::Request& r) { router.serve(w, r); });

  std::atomic<bool> stop{false};
  auto feed = [&](test::LoopSession& loop) {
    loop.feed("h264" + test::sizePacket(720, 1280) + test::videoPacket("SPS", true, false, 0));
    // Runs until stop is set, which happens after the readers are done, so video flows for as long
    // as touches are counted. Every 30th packet, the first included, is a key frame.
    for (int i = 0; !stop; ++i) {
      loop.feed(test::videoPacket(std::string(4000, char(i)), false, i % 30 == 0, std::uint64_t(i) * 16666));
      std::this_thread::sleep_for(2ms);
    }
  };
  std::thread feedA([&] { feed(a); });
  std::thread feedB([&] { feed(b); });

  // Each device's control stream, cut into 32-byte touches as they arrive.
  auto collect = [](test::LoopSession& loop, int expected, int& whole, int& broken) {
    std::string pending;
    char buf[4096];
    // Ends at the expected count, on a closed stream or after 20 s without data, so lost messages
    // show as a low count and not as a hang.
    while (whole + broken < expected) {
      auto n = loop.serverControl->read(buf, sizeof buf, 20s);
      if (!n.ok() || n.value == 0) break;
      pending.append(buf, n.value);
      while (!pending.empty()) {
        if (pending[0] == 17) {  // a key-frame request may come in between
          pending.erase(0, 1);
          continue;
        }
        // A touch may arrive in parts; its beginning stays in pending until the next read.
        if (pending.size() < 32) break;
        (pending[0] == 2 && pending[1] == 2 ? whole : broken)++;
        pending.erase(0, 32);
      }
    }
  };
  const int phones = 4, touches = 25;
  const int perDevice = phones * touches;  // every phone's touch reaches both devices
  int wholeA = 0, brokenA = 0, wholeB = 0, brokenB = 0;
  std::thread readA([&] { collect(a, perDevice, wholeA, brokenA); });
  std::thread readB([&] { collect(b, perDevice, wholeB, brokenB); });

  std::vector<std::thread> users;
  std::atomic<int> opened{0};
  for (int p = 0; p < phones; ++p) {
    // p is copied because the loop changes it while the thread runs.
    users.emplace_back([&, p] {
      int own = p % 2 ? 921 : 920, other = p % 2 ? 920 : 921;
      auto v = test::ViewerClient::open(server->wsUrl("/ws?i=" + std::to_string(own)), true);
      if (!v) return;
      ++opened;
      for (int i = 0; i < touches; ++i) {
        v->send(R"({"t":"m","p":)" + std::to_string(p) + R"(,"x":0.5,"y":0.5,"ids":[)" + std::to_string(other) + "]}");
        std::this_thread::sleep_for(1ms);
      }
      // Sent last, so that the viewer keeps its socket open until the server has answered it; a
      // silence of 5 s ends the wait.
      v->send(R"({"t":"ping"})");
      while (auto t = v->nextText(5s))
        if (*t == R"({"t":"pong"})") break;
    });
  }
  for (auto& t : users) t.join();
  readA.join();
  readB.join();
  stop = true;
  feedA.join();
  feedB.join();
  EXPECT_EQ(opened, phones);
  EXPECT_EQ(wholeA, perDevice);
  EXPECT_EQ(wholeB, perDevice);
  EXPECT_EQ(brokenA + brokenB, 0);
  server.reset();
  a.s->close();
  b.s->close();
  streamTimes() = saved;
  options() = Options();
}

}  // namespace
}  // namespace host
