#include "emulators/netstat.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>

#include "base/strings.h"
#include "core/deadlines.h"
#include "emulators/console.h"
#include "platform/system.h"

namespace host {

namespace {

struct {
  std::mutex mu;
  listenerTable table;
  std::chrono::steady_clock::time_point filled{};
  bool everFilled = false;
} listenerCache;

}  // namespace

void clearListenerCache() {
  std::lock_guard lock(listenerCache.mu);
  listenerCache.everFilled = false;
  listenerCache.table = {};
}

std::string ldAdbAddr(int pid, int preferredPort) {
  std::lock_guard lock(listenerCache.mu);
  auto now = std::chrono::steady_clock::now();
  if (!listenerCache.everFilled || now - listenerCache.filled > std::chrono::seconds(15)) {
    // Marked as filled before netstat runs, so a failed run leaves an empty table for 15 seconds
    // instead of starting netstat on every call. The lock is held meanwhile; other callers wait
    // and share the result.
    listenerCache.everFilled = true;
    listenerCache.filled = now;
    listenerCache.table = {};
    ConsoleOutput report = runConsole(platform::systemProgram("netstat"), {"-ano", "-p", "TCP"}, false, deadlines().netstat);
    if (!report.err) listenerCache.table = parseNetstat(report.out);
  }
  return chooseAdbAddr(listenerCache.table, pid, preferredPort);
}

std::string chooseAdbAddr(const listenerTable& t, int pid, int preferredPort) {
  auto mine = t.byPid.find(pid);
  if (mine == t.byPid.end()) return {};
  const nsListen* chosen = nullptr;
  for (const auto& l : mine->second) {
    if (l.port == preferredPort) {
      chosen = &l;
      break;
    }
    if (l.port >= 5555 && l.port <= 5999 && l.port % 2 == 1 && (!chosen || l.port < chosen->port)) chosen = &l;
  }
  if (!chosen) return {};
  auto owner = t.loopbackOwner.find(chosen->port);
  bool takenOnLoopback = owner != t.loopbackOwner.end() && owner->second != pid;
  return fmt::format("{}:{}", takenOnLoopback && chosen->ip == "0.0.0.0" ? "127.0.0.2" : "127.0.0.1", chosen->port);
}

}  // namespace host
