#include <thread>

#include "net/beast.h"

namespace host::net::detail {

asio::io_context& serverIo() {
  // Never destroyed, like its thread, which serves connections until the process ends.
  static asio::io_context* io = [] {
    auto* ctx = new asio::io_context(1);
    std::thread([ctx] {
      auto work = asio::make_work_guard(*ctx);
      ctx->run();
    }).detach();
    return ctx;
  }();
  return *io;
}

}  // namespace host::net::detail
