// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/peer_owner.h"
#include "platform/proc_net_tcp.h"
#include "platform/system.h"
#include "platform/tcp_endpoint.h"
#include "platform/win32/owned_handle.h"

namespace host::platform {

namespace {

using win32::OwnedHandle;

// The owning process of the TCP socket whose own end is `self` and whose other end is `other`; 0 when none
// is listed. An IPv4 client may sit in either table (a dual-stack listener sees it mapped).
DWORD socketOwnerPid(const tcpEndpoint& self, const tcpEndpoint& other) {
  for (ULONG family : {AF_INET, AF_INET6}) {
    std::vector<unsigned char> table;
    DWORD size = 0;
    DWORD rc = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls: ask again until it fits.
    for (int tries = 0; tries < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++tries) {
      table.resize(size);
      rc = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                               TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (rc != NO_ERROR) continue;
    if (family == AF_INET) {
      auto* t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < t->dwNumEntries; ++i) {
        const auto& row = t->table[i];
        tcpEndpoint local, remote;
        local.addr = ipv4Mapped(reinterpret_cast<const std::uint8_t*>(&row.dwLocalAddr));
        local.port = ntohs(static_cast<u_short>(row.dwLocalPort));
        remote.addr = ipv4Mapped(reinterpret_cast<const std::uint8_t*>(&row.dwRemoteAddr));
        remote.port = ntohs(static_cast<u_short>(row.dwRemotePort));
        if (local == self && remote == other) return row.dwOwningPid;
      }
    } else {
      auto* t = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < t->dwNumEntries; ++i) {
        const auto& row = t->table[i];
        tcpEndpoint local, remote;
        std::memcpy(local.addr.data(), row.ucLocalAddr, 16);
        local.port = ntohs(static_cast<u_short>(row.dwLocalPort));
        std::memcpy(remote.addr.data(), row.ucRemoteAddr, 16);
        remote.port = ntohs(static_cast<u_short>(row.dwRemotePort));
        if (local == self && remote == other) return row.dwOwningPid;
      }
    }
  }
  return 0;
}

// The user SID of a process's token, as bytes; empty when it cannot be read.
std::vector<unsigned char> processUser(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  OwnedHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buf(size);
  if (!GetTokenInformation(token.get(), TokenUser, buf.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  auto* bytes = static_cast<unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Under wine every socket, a Linux program's (which has no Windows owner) and a Windows program's alike, is in
// Linux's own tables, seen through the Z: drive; they name its user, which must be the one wine runs as.
bool linuxPeerIsOurs(const tcpEndpoint& client, const tcpEndpoint& server) {
  if (!underWine()) return false;
  auto status = readFile("Z:\\proc\\self\\status");
  if (!status.ok()) return false;
  size_t at = status.value.find("\nUid:");
  if (at == std::string::npos) return false;
  unsigned long ours = std::strtoul(status.value.c_str() + at + 5, nullptr, 10);  // real uid first
  for (const char* table : {"Z:\\proc\\net\\tcp", "Z:\\proc\\net\\tcp6"}) {
    auto text = readFile(table);
    if (!text.ok()) continue;
    if (auto uid = tableSocketOwner(text.value, client, server)) return *uid == ours;
  }
  return false;
}

}  // namespace

bool loopbackPeerIsOurs(const std::string& peer, const std::string& local) {
  auto client = parseEndpoint(peer);
  auto server = parseEndpoint(local);
  if (!client || !server) return false;
  // Wine finds a socket's owning process by scanning every process's descriptors on the machine, seconds to
  // tens of seconds on a busy one, which a client's handshake does not wait for: its users are all one here.
  if (underWine()) return linuxPeerIsOurs(*client, *server);
  DWORD pid = socketOwnerPid(*client, *server);
  if (pid == 0) return false;
  if (pid == GetCurrentProcessId()) return true;
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  auto theirs = processUser(process.get());
  auto ours = processUser(GetCurrentProcess());
  return !theirs.empty() && theirs == ours;
}

}  // namespace host::platform
