#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/task.h"

#include "net/beast.h"

namespace host::net::detail {

namespace {

std::atomic<int> wantedThreads{1};

// The server's I/O threads, made on first use and never destroyed, like their threads, which serve
// connections until the process ends.
struct ServerIoPool {
  std::vector<asio::io_context*> contexts;
  std::atomic<size_t> next{0};

  ServerIoPool() {
    const int n = std::max(1, wantedThreads.load());
    for (int i = 0; i < n; ++i) {
      auto* ctx = new asio::io_context(1);
      Error err = startTask("server-io-" + std::to_string(i), [ctx] {
        auto work = asio::make_work_guard(*ctx);
        ctx->run();
      });
      if (err) {
        logLine(err.text());
        delete ctx;
        if (contexts.empty()) logFatal(err.text());
        break;
      }
      contexts.push_back(ctx);
    }
  }
};

ServerIoPool& serverIoPool() {
  static ServerIoPool* pool = new ServerIoPool();
  return *pool;
}

}  // namespace

asio::io_context& serverIo() { return *serverIoPool().contexts[0]; }

asio::io_context& nextServerIo() {
  auto& pool = serverIoPool();
  return *pool.contexts[pool.next++ % pool.contexts.size()];
}

}  // namespace host::net::detail

namespace host::net {

void setServerIoThreads(int n) { detail::wantedThreads = n; }

}  // namespace host::net
