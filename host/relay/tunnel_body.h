#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file_system.h"
#include "net/temp_file.h"

namespace host {

namespace net {
class WebSocket;
struct HttpCall;
}  // namespace net

// The bounds of a tunneled request's body; tests lower them.
struct tunnelBodyLimits {
  std::uint64_t inMemory = 8ull << 20;  // a longer body goes to a temporary file
  std::uint64_t whole = 4ull << 30;     // a longer body ends the tunnel
};
tunnelBodyLimits& tunnelLimits();

// The temporary files of spooled bodies are named with this prefix.
inline constexpr const char* tunnelSpoolPrefix = "corvane-tunnel-";

// A request body as it arrives: in memory up to the in-memory bound, past it whole in a temporary file
// that is removed with the object.
class tunnelBody {
 public:
  // Adds the next piece; an error when the temporary file cannot be made or written.
  Error append(std::string_view piece);
  // Closes the temporary file, if any, so it can be read.
  Error finish();
  std::uint64_t size() const { return size_; }
  // Hands the body to the request: its bytes, or the temporary file's path (the file lives on with this).
  void moveInto(net::HttpCall& call);

 private:
  Error spool();

  std::string memory_;
  std::unique_ptr<TempFile> spool_;
  std::unique_ptr<platform::File> out_;  // after spool_: closed before the file is removed
  std::uint64_t size_ = 0;
};

enum class bodyEnd {
  complete,     // the end marker came
  dropped,      // the tunnel socket failed first
  tooLong,      // longer than the whole-body bound
  spoolFailed,  // the temporary file could not take it
};

// Reads the request body from the tunnel socket up to its end marker.
bodyEnd receiveTunnelBody(net::WebSocket& tunnel, tunnelBody& body);

// Reads and drops the request body up to its end marker: a request that is answered without being made.
// False when the tunnel socket failed first.
bool skipTunnelBody(net::WebSocket& tunnel);

}  // namespace host
