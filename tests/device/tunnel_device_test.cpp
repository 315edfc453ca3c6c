#include <mutex>
#include <vector>

#include "stream_test_base.h"
#include "tunnel_endpoint.h"
#include "video_probe.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class TunnelDeviceTest : public test::StreamSimTest {};

// A phone on "/ws" through the relay tunnel sees what a phone on the PC sees: the same greeting and the
// same video messages, and its input reaches the device.
TEST_F(TunnelDeviceTest, AViewerThroughTheTunnelGetsWhatADirectViewerGets) {
  options().listen = "127.0.0.1:" + std::to_string(server_->port());
  std::mutex mu;
  std::vector<std::string> directVideo;
  auto direct = test::ViewerClient::open(server_->wsUrl("/ws?i=0"), true, [&](const std::string& m) {
    std::lock_guard lock(mu);
    directVideo.push_back(m);
  });
  ASSERT_TRUE(direct);
  auto hello = direct->nextText();
  ASSERT_TRUE(hello);
  ASSERT_EQ(parse(hello)["sw"], 720);

  test::TunnelEndpoint relay;
  test::RunningTunnel tunnel(relay.session(), {"sid-1", "/ws?i=0&k=phonetoken", false, "", ""});
  auto socket = relay.next();
  ASSERT_TRUE(socket);
  auto phone = test::ViewerClient::over(std::move(socket->ws), true);
  EXPECT_EQ(phone->nextText(), hello);
  auto video = test::collectVideo(*phone, 10, 3s);
  ASSERT_GE(video.size(), 12u) << "configuration, key frame and deltas";

  // Every message the tunneled phone got, in its order, is one the direct viewer got: the late joiner's
  // cached start included.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mu);
      if (std::find(directVideo.begin(), directVideo.end(), video.back()) != directVideo.end()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard lock(mu);
    auto at = directVideo.begin();
    for (size_t i = 0; i < video.size(); ++i) {
      at = std::find(at, directVideo.end(), video[i]);
      ASSERT_NE(at, directVideo.end()) << "message " << i << " of " << video.size() << " never reached the direct viewer";
      ++at;
    }
  }

  phone->send(R"({"t":"key","k":"menu"})");
  bool pressed = false;
  for (int i = 0; i < 100 && !pressed; ++i) {
    for (const auto& m : controlLog("127.0.0.1:5555"))
      if (m["hex"] == "0000000000bb0000000000000000") pressed = true;
    if (!pressed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(pressed) << controlLog("127.0.0.1:5555").dump();

  phone.reset();  // the phone leaves: the tunnel ends with it
  EXPECT_TRUE(tunnel.finished());
}

}  // namespace
}  // namespace host
