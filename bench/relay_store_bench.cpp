// Requests that go to the relay's store, on SQLite and on PostgreSQL: requests per second and their p99.
//
// build/bench/relay_store_bench [--db sqlite|postgresql|ADDRESS] [--clients 16] [--seconds 5] [--db-pool 8]
//
// Starts build/relay (its own process) on a fresh SQLite file, on a PostgreSQL server of its own (initdb into a
// temporary folder, as the tests do), or on the address given; "both" (the default) runs SQLite, then
// PostgreSQL. In this process: a host registers and binds to an account through an owner code, a phone pairs
// through a share code; then C clients at once, each for the given seconds:
//   phone/host     GET /api/phone/host with the phone's token (two reads: the phone, its host);
//   account/phone  POST /api/account/phone for the client's own device (a session read, a host read, and a
//                  transaction holding the host's row while it looks for the device's owner phone);
//   pairing        a whole pairing, each client a host of its own: the host asks for a share code on its
//                  control socket, the phone pairs with it (POST /api/phone/pair), the host unpairs it again;
//                  the p50 and p99 are of the whole round. The relay's test clock is moved on meanwhile, so
//                  that the hosts' 30 codes a minute do not bound the rate.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_measure.h"
#include "base/json.h"
#include "net/http_client.h"
#include "net/tcp_listen.h"
#include "net/websocket.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/posix/postgres_server.h"
#include "support/test_folder.h"

namespace {

using namespace std::chrono_literals;
using host::Json;

struct Settings {
  std::string db = "both";
  int clients = 16, seconds = 5, pool = 8;
};

std::string sibling(const std::string& name) {
  auto exe = host::platform::executablePath().value;
  return exe.substr(0, exe.rfind('/')) + "/" + name;
}

struct Relay {
  std::unique_ptr<host::platform::Process> process;
  int port = 0;
  bool start(const std::vector<std::string>& args, const std::string& ready) {
    host::platform::ProcessSpec cmd;
    cmd.program = sibling("../relay");
    cmd.args = args;
    cmd.output = host::platform::OutputMode::Discard;
    auto p = host::platform::startProcess(cmd);
    if (!p.ok()) return false;
    process = std::move(p.value);
    for (int i = 0; i < 1000 && port == 0; ++i) {
      auto text = host::platform::readFile(ready);
      if (text.ok() && !text.value.empty() && text.value.back() == '\n') port = std::stoi(text.value);
      if (port == 0) std::this_thread::sleep_for(10ms);
    }
    return port > 0;
  }
  ~Relay() {
    if (process) {
      process->kill();
      process->wait();
    }
  }
};

host::net::HttpCall call(const std::string& method, const std::string& url, const Json& body,
                         const std::string& bearer) {
  host::net::HttpCall c;
  c.method = method;
  c.url = url;
  if (!body.is_null()) {
    c.body = host::jsonWrite(body);
    c.headers["Content-Type"] = "application/json";
  }
  if (!bearer.empty()) c.headers["Authorization"] = "Bearer " + bearer;
  c.timeout = 10s;
  return c;
}

Json answer(const host::net::HttpCall& c) {
  auto got = host::net::httpDo(c);
  if (!got.ok()) return Json();
  auto doc = host::jsonRead(got.value.body);
  return doc.ok() ? doc.value : Json();
}

// A code the host asks for on its control socket.
std::string askCode(host::net::WebSocket& ctl, const char* request) {
  ctl.sendText(request);
  while (true) {
    auto m = ctl.read();
    if (!m.ok()) return "";
    auto doc = host::jsonRead(m.value.data);
    if (doc.ok() && doc.value.value("t", "") == "paircode") return doc.value.value("code", "");
  }
}

struct Rate {
  double perSecond = 0, p50 = 0, p99 = 0;
  long failed = 0;
};

// C clients each running its round (true when it went through) as fast as the relay answers, for the given
// seconds after a warm-up second.
Rate hammerRounds(int clients, int seconds, const std::function<bool(int)>& round) {
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::vector<double>> latencies(clients);
  std::vector<long> failures(clients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      while (!stop) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool went = round(i);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!measuring) continue;
        if (!went) ++failures[i];
        latencies[i].push_back(ms);
      }
    });
  std::this_thread::sleep_for(1s);
  measuring = true;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  measuring = false;
  stop = true;
  for (auto& t : threads) t.join();
  std::vector<double> all;
  Rate r;
  for (int i = 0; i < clients; ++i) {
    all.insert(all.end(), latencies[i].begin(), latencies[i].end());
    r.failed += failures[i];
  }
  r.perSecond = double(all.size()) / seconds;
  r.p50 = host::bench::percentile(all, 0.5);
  r.p99 = host::bench::percentile(all, 0.99);
  return r;
}

// A host of each client (registered from an address of its own, past the registrations' budget per address)
// pairing and unpairing a phone in turn.
Rate pairingRounds(const std::string& base, const std::string& ws, int control, const Settings& s) {
  struct Host {
    std::string hostId, secret;
    host::net::WebSocketPtr ctl;
  };
  std::vector<Host> hosts(s.clients);
  for (int i = 0; i < s.clients; ++i) {
    auto reg = call("POST", base + "/api/host/register", {{"name", "pc" + std::to_string(i)}}, "");
    reg.headers["X-Forwarded-For"] = "10.0.0." + std::to_string(i + 1);
    auto made = answer(reg);
    hosts[i].hostId = made.value("hostId", "");
    hosts[i].secret = made.value("secret", "");
    auto dialled = host::net::dialWebSocket(ws + "/host/ctl?hostId=" + hosts[i].hostId + "&secret=" + hosts[i].secret);
    if (!dialled.ok()) return {};
    hosts[i].ctl = std::move(dialled.value);
  }
  std::atomic<bool> stop{false};
  std::thread clock([&] {
    auto advance = call("POST", "http://127.0.0.1:" + std::to_string(control) + "/clock?advance=61000", Json(), "");
    while (!stop) {
      host::net::httpDo(advance);
      std::this_thread::sleep_for(10ms);
    }
  });
  auto rate = hammerRounds(s.clients, s.seconds, [&](int i) {
    Host& h = hosts[i];
    const std::string code = askCode(*h.ctl, R"({"t":"paircode","role":"view","hours":0,"transfer":false})");
    auto paired = host::net::httpDo(call("POST", base + "/api/phone/pair", {{"code", code}, {"name", "phone"}}, ""));
    if (!paired.ok() || paired.value.status != 200) return false;
    auto doc = host::jsonRead(paired.value.body);
    const std::string token = doc.ok() ? doc.value.value("token", "") : "";
    return !h.ctl->sendText(host::jsonWrite({{"t", "unpair"}, {"k", token}}));
  });
  stop = true;
  clock.join();
  for (auto& h : hosts) h.ctl->closeNow();
  return rate;
}

// C clients sending their request as fast as the relay answers.
Rate hammer(int clients, int seconds, const std::function<host::net::HttpCall(int)>& request) {
  std::vector<host::net::HttpCall> calls;
  for (int i = 0; i < clients; ++i) calls.push_back(request(i));
  return hammerRounds(clients, seconds, [&](int i) {
    auto got = host::net::httpDo(calls[i]);
    return got.ok() && got.value.status == 200;
  });
}

bool runOn(const std::string& name, const std::string& db, const Settings& s) {
  host::test::TempFolder folder;
  const std::string ready = folder.path() + "/ready";
  // The account, made as an operator would.
  {
    host::platform::ProcessSpec add;
    add.program = sibling("../relay");
    add.args = {"account", "add", "bench", "--db", db};
    add.stdinPipe = true;
    add.output = host::platform::OutputMode::Discard;
    auto p = host::platform::startProcess(add);
    if (!p.ok()) return false;
    p.value->stdinPipe()->write("bench pw\n");
    p.value->stdinPipe()->close();
    if (p.value->wait().value != 0) {
      fmt::print(stderr, "{}: relay account add failed\n", name);
      return false;
    }
  }
  Relay relay;
  const int control = host::net::pickFreePort().value;
  if (!relay.start({"--listen", "127.0.0.1:0", "--db", db, "--ready-file", ready, "--db-pool", std::to_string(s.pool),
                    "--max-per-client", "1000", "--trust-proxy", "--test-control", std::to_string(control)},
                   ready)) {
    fmt::print(stderr, "{}: the relay did not start\n", name);
    return false;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(relay.port);
  const std::string ws = "ws://127.0.0.1:" + std::to_string(relay.port);
  auto reg = answer(call("POST", base + "/api/host/register", {{"name", "pc"}}, ""));
  const std::string hostId = reg.value("hostId", ""), secret = reg.value("secret", "");
  auto ctl = host::net::dialWebSocket(ws + "/host/ctl?hostId=" + hostId + "&secret=" + secret);
  if (hostId.empty() || !ctl.ok()) return false;
  ctl.value->read();  // "tokens"
  const std::string session =
      answer(call("POST", base + "/api/account/login", {{"account", "bench"}, {"password", "bench pw"}}, ""))
          .value("session", "");
  const std::string owner = askCode(*ctl.value, R"({"t":"paircode","role":"owner","hours":0,"transfer":true})");
  answer(call("POST", base + "/api/account/bind", {{"code", owner}}, session));
  const std::string share = askCode(*ctl.value, R"({"t":"paircode","role":"control","hours":0,"transfer":false})");
  const std::string token =
      answer(call("POST", base + "/api/phone/pair", {{"code", share}, {"name", "phone"}}, "")).value("token", "");
  if (session.empty() || token.empty()) {
    fmt::print(stderr, "{}: sign-in or pairing failed\n", name);
    return false;
  }
  // The host keeps reading, so the "tokens" the owner phones bring do not pile up.
  std::thread drain([&] {
    while (ctl.value->read().ok()) {
    }
  });
  auto reads = hammer(s.clients, s.seconds,
                      [&](int) { return call("GET", base + "/api/phone/host", Json(), token); });
  auto owned = hammer(s.clients, s.seconds, [&](int i) {
    return call("POST", base + "/api/account/phone",
                {{"hostId", hostId}, {"name", "n"}, {"device", "device " + std::to_string(i)}}, session);
  });
  ctl.value->closeNow();
  drain.join();
  auto pairings = pairingRounds(base, ws, control, s);
  for (auto [what, r] : {std::pair{"phone/host", reads}, {"account/phone", owned}, {"pairing", pairings}})
    fmt::print("{:<10} {:<14} {:>8.0f} per s   p50 {:6.2f} ms   p99 {:6.2f} ms   failed {}\n", name, what,
               r.perSecond, r.p50, r.p99, r.failed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--db") s.db = v;
    else if (a == "--clients") s.clients = std::stoi(v);
    else if (a == "--seconds") s.seconds = std::stoi(v);
    else if (a == "--db-pool") s.pool = std::stoi(v);
  }
  fmt::print("{} clients, {} s each, pool {}\n", s.clients, s.seconds, s.pool);
  bool ok = true;
  if (s.db == "both" || s.db == "sqlite") {
    host::test::TempFolder folder;
    ok = runOn("sqlite", folder.path() + "/relay.db", s) && ok;
  }
  if (s.db == "both" || s.db == "postgresql") {
    std::string error;
    auto server = host::test::PostgresServer::start(&error);
    const std::string url = server ? server->freshDatabase(&error) : "";
    if (url.empty()) {
      fmt::print(stderr, "postgresql: {}\n", error);
      return 1;
    }
    ok = runOn("postgresql", url, s) && ok;
  } else if (s.db != "sqlite" && s.db != "both") {
    ok = runOn("given", s.db, s) && ok;
  }
  return ok ? 0 : 1;
}
