#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "net/websocket.h"

namespace relay::test {

// A stand-in host's answer on the tunnel of one "open": a WebSocket request gets every message back as it came;
// a plain request gets the head (status, ctype), "METHOD path\n", its body, and the end.
inline void serveEchoTunnel(host::net::WebSocket& t, const host::Json& open, int status, const std::string& ctype,
                            bool dropAfterHead = false) {
  if (!open.contains("http")) {
    while (true) {
      auto m = t.read();
      if (!m.ok() || t.send({std::make_shared<const std::string>(m.value.data), m.value.binary})) return;
    }
  }
  std::string body;
  while (true) {
    auto m = t.read();
    if (!m.ok()) return;
    if (!m.value.binary && m.value.data.find("\"reqend\"") != std::string::npos) break;
    body += m.value.data;
  }
  t.sendText(host::jsonWrite({{"t", "head"}, {"status", status}, {"ctype", ctype}}));
  t.sendBinary(open["http"]["method"].get<std::string>() + " " + open["path"].get<std::string>() + "\n");
  if (dropAfterHead) return t.closeNow();
  t.sendBinary(body);
  t.sendText(R"({"t":"end"})");
}

}  // namespace relay::test
