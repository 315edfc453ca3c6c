#pragma once

#include <map>
#include <string>
#include <vector>

namespace host {

// One listening TCP socket as netstat prints it.
struct nsListen {
  std::string ip;
  int port = 0;
};

// The listening sockets of a netstat report.
struct listenerTable {
  std::map<int, std::vector<nsListen>> byPid;  // process id to its listeners, in report order
  std::map<int, int> loopbackOwner;             // port bound to exactly 127.0.0.1 to its process id
};

listenerTable parseNetstat(const std::string& text);

// The ADB address of process pid in table t (see ldAdbAddr).
std::string chooseAdbAddr(const listenerTable& t, int pid, int preferredPort);

// The address at which emulator process pid takes ADB connections: its listener on preferredPort, else
// its lowest odd port from 5555 to 5999; on 127.0.0.2 when another process holds that port on 127.0.0.1
// and this one listens on all addresses. Empty when it has none. Reads netstat at most every 15 s.
std::string ldAdbAddr(int pid, int preferredPort);

// Forgets the cached netstat report.
void clearListenerCache();

}  // namespace host
