/*
 * Runs a small HTTP server on its own thread that moves the shared clock forward on request and
 * answers with the new time.
 */
#include "test_control.h"

#include "base/strings.h"

namespace relay {

TestControl::TestControl(Clock& clock)
    : clock_(clock), server_([this](host::net::Response& w, host::net::Request& r) {
        auto ms = host::parseInt(r.query("advance"));
        // A missing or unreadable number is caught before *ms is used, and negative steps are
        // refused, so time cannot be moved back here.
        if (r.path() != "/clock" || r.method() != "POST" || !ms || *ms < 0)
          return host::net::replyText(w, 400, "POST /clock?advance=MS");
        clock_.advance(*ms);
        host::net::replyJson(w, "{\"now\":" + std::to_string(clock_.now()) + "}");
      }) {}

TestControl::~TestControl() {
  // Closing comes first: join would otherwise wait on a thread still inside serve(). The thread is
  // not joinable if start was not called or failed.
  server_.close();
  if (thread_.joinable()) thread_.join();
}

host::Error TestControl::start(int port) {
  // Loopback only: whoever moves the clock expires every token.
  if (host::Error err = server_.listen("127.0.0.1:" + std::to_string(port))) return err;
  // Started after listen has succeeded, so a busy port is reported to the caller of start.
  thread_ = std::thread([this] { server_.serve(); });
  return {};
}

}  // namespace relay
