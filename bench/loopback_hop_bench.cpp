// The floor under any relay road on this machine: one loopback TCP hop carrying video-sized messages, each
// answered with an acknowledgement as the viewer does, with plain blocking socket calls and no WebSocket work.
// Prints the CPU both ends spend per message; each hop a road adds costs at least that much.
//
//   build/bench/loopback_hop_bench [--messages 100000]
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>

#include "bench_measure.h"
#include "platform/system.h"
#include "stream/frame.h"
#include "stream/viewer.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

int main(int argc, char** argv) {
  auto args = host::platform::commandLineArgs(argc, argv);
  int count = 100000;
  if (args.size() == 3 && args[1] == "--messages") count = std::stoi(args[2]);
  const size_t messageBytes = host::frameHeaderLen + 16666;  // a 60 fps, 8 Mbit/s packet framed
  const size_t ackBytes = 24;  // {"t":"a","n":NNNNNNNNN}
  const int window = int(host::viewerWindowBytes / std::int64_t(messageBytes));

  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket sender(io), receiver(io);
  sender.connect(acceptor.local_endpoint());
  acceptor.accept(receiver);
  sender.set_option(tcp::no_delay(true));
  receiver.set_option(tcp::no_delay(true));

  double cpu0 = host::bench::cpuSeconds();
  auto start = std::chrono::steady_clock::now();
  std::thread viewer([&] {
    std::vector<char> message(messageBytes);
    std::string ack(ackBytes, ' ');
    for (int i = 0; i < count; ++i) {
      asio::read(receiver, asio::buffer(message));
      asio::write(receiver, asio::buffer(ack));
    }
  });
  std::vector<char> message(messageBytes, 'x');
  std::vector<char> acks(4096);
  long acked = 0;
  size_t ackRemainder = 0;
  for (int i = 0; i < count; ++i) {
    while (i - acked >= window) {
      ackRemainder += sender.read_some(asio::buffer(acks));
      acked += long(ackRemainder / ackBytes);
      ackRemainder %= ackBytes;
    }
    asio::write(sender, asio::buffer(message));
  }
  viewer.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("{} messages of {} bytes, each acknowledged: {:.1f} µs of CPU per message (both ends), {:.0f} MB/s\n",
             count, messageBytes, (host::bench::cpuSeconds() - cpu0) / count * 1e6, double(count) * messageBytes / seconds / 1e6);
  return 0;
}
