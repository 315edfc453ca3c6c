// The fake relay as a program of its own, for tests that run elsewhere (the Windows tests under wine): plain
// HTTP on a free loopback port and TLS in front of it with the test CA's "localhost" certificate. Prints one
// line, "<http URL> <https URL> <CA file>", then serves until SIGINT or SIGTERM. Tests script it over HTTP:
//   POST /fake/reset                      forget everything, default replies
//   POST /fake/register?status=S          registration replies: status S, the request body as the body
//   GET  /fake/registrations              [{"method","target","ctype","body"}...]
//   POST /fake/ctl/refuse?n=N             refuse the next N control upgrades (-1: all)
//   GET  /fake/ctl/wait?sessions=N&ms=M   {"ok":true} once N control sessions were accepted
//   GET  /fake/ctl/messages?n=N&ms=M      the control messages once N arrived: [{"session","data","binary"}...]
//   GET  /fake/ctl/dials                  [{"query","accepted"}...]
//   POST /fake/ctl/send                   the request body to the open control session
//   POST /fake/ctl/drop                   end the control session at once
//   GET  /fake/ctl/closed?ms=M            {"ok":true} once no control session is open
#include <signal.h>

#include <chrono>
#include <cstdio>

#include "base/json.h"
#include "base/strings.h"
#include "support/fake_relay.h"
#include "support/request_body.h"
#include "support/posix/test_ca.h"
#include "support/posix/tls_proxy.h"

using namespace host;
using namespace std::chrono;

namespace {

void answer(net::Response& w, const Json& value) { net::reply(w, 200, "application/json", jsonWrite(value)); }

void admin(test::FakeRelay& relay, net::Response& w, net::Request& r) {
  const std::string& p = r.path();
  auto number = [&](const char* key, long long fallback) { return parseInt(r.query(key)).value_or(fallback); };
  milliseconds wait(number("ms", 10000));
  if (p == "/fake/reset") {
    relay.reset();
    answer(w, Json{{"ok", true}});
  } else if (p == "/fake/register") {
    relay.setRegisterReply(static_cast<int>(number("status", 200)), test::readWholeBody(r));
    answer(w, Json{{"ok", true}});
  } else if (p == "/fake/registrations") {
    Json list = Json::array();
    for (auto& g : relay.registrations())
      list.push_back(Json{{"method", g.method}, {"target", g.target}, {"ctype", g.contentType}, {"body", g.body}});
    answer(w, list);
  } else if (p == "/fake/ctl/refuse") {
    relay.refuseControl(static_cast<int>(number("n", -1)));
    answer(w, Json{{"ok", true}});
  } else if (p == "/fake/ctl/wait") {
    answer(w, Json{{"ok", relay.waitControlSessions(static_cast<int>(number("sessions", 1)), wait)}});
  } else if (p == "/fake/ctl/messages") {
    relay.waitControlMessages(static_cast<size_t>(number("n", 0)), wait);
    Json list = Json::array();
    for (auto& m : relay.controlMessages())
      list.push_back(Json{{"session", m.session}, {"data", m.data}, {"binary", m.binary}});
    answer(w, list);
  } else if (p == "/fake/ctl/dials") {
    Json list = Json::array();
    for (auto& d : relay.controlDials()) list.push_back(Json{{"query", d.query}, {"accepted", d.accepted}});
    answer(w, list);
  } else if (p == "/fake/ctl/send") {
    answer(w, Json{{"ok", !relay.sendControl(test::readWholeBody(r))}});
  } else if (p == "/fake/ctl/drop") {
    relay.dropControl();
    answer(w, Json{{"ok", true}});
  } else if (p == "/fake/ctl/closed") {
    answer(w, Json{{"ok", relay.waitControlClosed(wait)}});
  } else {
    net::replyText(w, 404, "404 page not found");
  }
}

}  // namespace

int main() {
  // Every thread started from here on leaves these signals to sigwait below.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const auto& certs = test::testCertificates();
  test::FakeRelay* self = nullptr;
  test::FakeRelay relay([&self](net::Response& w, net::Request& r) { admin(*self, w, r); });
  self = &relay;
  test::TlsProxy tls(relay.port(), certs.localhost.cert, certs.localhost.key);
  std::printf("%s https://localhost:%d %s\n", relay.url().c_str(), tls.port(), certs.caFile.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
