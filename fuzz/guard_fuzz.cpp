// What the guard reads from elsewhere: a request's Host header, the addresses the server reports, and the
// kernel's TCP table rows that name a loopback client's owner.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/proc_net_tcp.h"
#include "platform/tcp_endpoint.h"
#include "relay/host_header.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto row = platform::parseProcTcpLine(text)) (void)row->local.isLoopback();
  if (auto ep = platform::parseEndpoint(text)) (void)ep->isLoopback();
  std::string s(text);
  (void)localHostHeader(s, "");
  (void)localHostHeader(s, s);
  return 0;
}
