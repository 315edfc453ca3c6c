#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace host::net {

struct HttpCall {
  std::string method = "GET";
  std::string url;  // http:// or https://
  std::map<std::string, std::string> headers;
  std::string body;
  // The whole call, reading the body included, ends within this; none when unset.
  std::optional<std::chrono::milliseconds> timeout;
  // Each wait on the server (connect, head, every read of the body) ends with an error when nothing arrives
  // for this long, however long the whole call takes; none when unset.
  std::optional<std::chrono::milliseconds> idleLimit;
  // The longest body httpDo keeps; a longer one is an error.
  std::uint64_t maxBody = 64ull << 20;
  // When set, the body is this file's content, read piece by piece as it is sent (for bodies too large to
  // hold); body stays empty then. The file must not change during the call.
  std::string bodyFile;
};

// Status and headers of a response.
struct HttpHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  // The announced body length, when the response gave one.
  std::optional<std::uint64_t> contentLength;

  // A header (name without regard to case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply : HttpHead {
  std::string body;
};

// A response whose body is read on demand. Dropping it closes the connection.
class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual const HttpHead& head() const = 0;
  // Up to n bytes of the body; 0 at its end. Fails once the call's time limit has passed, or when nothing
  // arrived within its idle limit.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

using HttpResponsePtr = std::unique_ptr<HttpResponse>;

// The largest number of redirects one call follows.
inline constexpr int maxRedirects = 10;

// Sends the request and returns once the head of the final response arrived; redirects are followed (see
// nextRedirect). Certificates are checked against the system's roots (on Linux SSL_CERT_FILE may name them).
Result<HttpResponsePtr> httpOpen(const HttpCall& call);

// Makes one request and reads the whole reply (at most call.maxBody bytes).
Result<HttpReply> httpDo(const HttpCall& call);

// Reads a response body to its end, handing each piece to sink; a sink error stops the copy and is returned.
Error copyBody(HttpResponse& response, const std::function<Error(std::string_view)>& sink);

// The request that a redirect asks for, or nothing when the response is final. The rules: a 301, 302 or 303
// goes on as GET without body (HEAD stays HEAD), a 307 or 308 repeats method and body; never from https to
// http; credentials stay behind when the host changes; the call that would follow redirect number
// maxRedirects + 1 is an error. Error texts never show a query.
Result<std::optional<HttpCall>> nextRedirect(const HttpCall& call, const HttpHead& head, int redirectsSoFar);

}  // namespace host::net
