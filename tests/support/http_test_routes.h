#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "base/strings.h"
#include "net/http.h"
#include "support/pattern_body.h"
#include "support/request_body.h"

namespace host::test {

// The routes the HTTP client tests talk to:
//   /bytes?n=N          N bytes of PatternBody with a Content-Length (chunked with &chunked=1)
//   /status?code=C      status C, a short body
//   /hop?n=K&code=C     a redirect with status C to /hop?n=K-1 (keeping the query) until K is 0, then /echo
//   /echo               "METHOD body" and, in X-Seen-Auth, the Authorization header it received
//   /slow?ms=M          "first", a pause of M ms, "second"
//   /trickle?n=N&ms=M   N digits ("0123456789" over and over), each sent alone M ms after the one before
//   /to?url=U&code=C    a redirect with status C to U
inline void serveTestRoute(net::Response& w, net::Request& r) {
  const std::string& path = r.path();
  auto number = [&](const char* key, long long fallback) {
    return parseInt(r.query(key)).value_or(fallback);
  };
  if (path == "/bytes") {
    std::uint64_t n = static_cast<std::uint64_t>(number("n", 0));
    if (r.query("chunked").empty()) w.setHeader("Content-Length", std::to_string(n));
    static const PatternBody pattern;
    for (std::uint64_t i = 0; i * PatternBody::kBlock < n; ++i)
      if (w.write(pattern.block(i, n))) return;
  } else if (path == "/status") {
    net::replyText(w, static_cast<int>(number("code", 500)), "status page");
  } else if (path == "/hop") {
    long long n = number("n", 0);
    std::string code = r.query("code").empty() ? "302" : r.query("code");
    w.setHeader("Location", n > 0 ? "hop?n=" + std::to_string(n - 1) + "&code=" + code + "&token=hush" : "/echo?token=hush");
    w.writeHeader(static_cast<int>(number("code", 302)));
  } else if (path == "/to") {
    w.setHeader("Location", r.query("url"));
    w.writeHeader(static_cast<int>(number("code", 302)));
  } else if (path == "/echo") {
    std::string body = readWholeBody(r);
    w.setHeader("X-Seen-Auth", r.header("Authorization").value_or(""));
    w.setHeader("X-Seen-Type", r.header("Content-Type").value_or(""));
    net::reply(w, 200, "text/plain", r.method() + " " + body);
  } else if (path == "/slow") {
    w.write("first");
    w.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(number("ms", 1000)));
    w.write("second");
  } else if (path == "/trickle") {
    long long n = number("n", 0);
    for (long long i = 0; i < n; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(number("ms", 100)));
      if (w.write(std::string(1, static_cast<char>('0' + i % 10))) || w.flush()) return;
    }
  } else {
    net::replyText(w, 404, "404 page not found");
  }
}

}  // namespace host::test
