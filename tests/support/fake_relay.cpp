/*
 * Plays the relay's side over real sockets, recording what the host sends and answering as a test
 * has set it up. serve passes a request to the register, control or tunnel handler, which run on
 * the server's threads while tests call the setters, getters and waits from their own. One mutex
 * guards the shared records, and the handlers notify changed_ after a change so that the wait
 * methods look again. Socket reads and sends happen outside the lock, because they can block.
 */
#include "support/fake_relay.h"

#include <stdexcept>
#include <thread>

#include "base/json.h"
#include "support/request_body.h"

namespace host::test {

using namespace std::chrono_literals;

// The HTTP server and the thread that accepts for it.
struct FakeRelay::Server {
  explicit Server(net::Handler handler) : http(std::move(handler)) {
    if (Error err = http.listen("127.0.0.1:0")) throw std::runtime_error(err.text());
    thread = std::thread([this] { http.serve(); });
  }
  ~Server() {
    // Closing comes first, as it ends serve() and lets the join return. Connection handlers then
    // get up to 10 s to finish, since they still use the members of the FakeRelay.
    http.close();
    thread.join();
    http.waitConnections(10s);
  }
  net::HttpServer http;
  std::thread thread;
};

FakeRelay::FakeRelay(net::Handler fallback) : fallback_(std::move(fallback)) {
  server_ = std::make_unique<Server>([this](net::Response& w, net::Request& r) { serve(w, r); });
}

FakeRelay::~FakeRelay() {
  std::vector<std::shared_ptr<net::WebSocket>> open;
  {
    // Marking and copying under one lock leaves no gap: a handler that comes to store its socket
    // later sees stopping_ and closes it instead. The copied sockets are closed after the unlock,
    // since serveControl takes the lock on its way out.
    std::lock_guard lock(mu_);
    stopping_ = true;
    open = tunnels_;
    if (control_) open.push_back(control_);
  }
  for (auto& ws : open) ws->closeNow();
  server_.reset();  // waits for the handlers
}

int FakeRelay::port() const { return server_->http.port(); }

std::string FakeRelay::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void FakeRelay::serve(net::Response& w, net::Request& r) {
  // A -relay with a trailing "/" posts to "//api/host/register": recorded as sent.
  const std::string& path = r.path();
  const std::string reg = "/api/host/register";
  if (path.size() >= reg.size() && path.compare(path.size() - reg.size(), reg.size(), reg) == 0)
    return serveRegister(w, r);
  if (r.path() == "/host/ctl") return serveControl(w, r);
  if (r.path() == "/host/tunnel") return serveTunnel(w, r);
  if (fallback_) return fallback_(w, r);
  net::replyText(w, 404, "404 page not found");
}

namespace {

std::string queryOf(const std::string& target) {
  auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

bool isPairCodeRequest(const std::string& text) {
  auto m = jsonRead(text);
  return m.ok() && m.value.is_object() && m.value.value("t", Json()) == "paircode";
}

}  // namespace

void FakeRelay::serveRegister(net::Response& w, net::Request& r) {
  Registration seen{r.method(), r.target(), r.header("Content-Type").value_or(""), readWholeBody(r)};
  int status;
  std::string body;
  {
    std::lock_guard lock(mu_);
    registrations_.push_back(seen);
    status = registerStatus_;
    // Counts every registration, also one answered with a set status or body, and reset() leaves
    // it alone, so the default ids do not repeat within one FakeRelay.
    ++registered_;
    body = registerBody_ ? *registerBody_
                         : jsonWrite(Json{{"ok", true},
                                          {"hostId", "host" + std::to_string(registered_)},
                                          {"secret", "secret" + std::to_string(registered_)}});
  }
  changed_.notify_all();
  net::reply(w, status, "application/json", body);
}

void FakeRelay::serveControl(net::Response& w, net::Request& r) {
  bool refuse;
  {
    std::lock_guard lock(mu_);
    refuse = refuse_ != 0 || stopping_;
    // A positive count wears off with each dial, and a negative one refuses until it is changed:
    // after refuseControl(2) two dials get 503 and the third is accepted.
    if (refuse_ > 0) --refuse_;
    dials_.push_back({Clock::now(), queryOf(r.target()), !refuse});
  }
  changed_.notify_all();
  if (refuse) return net::replyText(w, 503, "refused");
  auto accepted = net::acceptWebSocket(w, r, net::AcceptOptions{{}, 16u << 20});
  if (!accepted.ok()) return;
  std::shared_ptr<net::WebSocket> ws = std::move(accepted.value);
  int session;
  {
    std::lock_guard lock(mu_);
    // The destructor may have taken its copy of the sockets since the first check. This one would
    // be missing from it, and the read below would keep the server from ending.
    if (stopping_) return ws->closeNow();
    session = ++sessions_;
    control_ = ws;
  }
  changed_.notify_all();
  for (;;) {
    auto m = ws->read();
    if (!m.ok()) break;
    std::string answer;
    {
      std::lock_guard lock(mu_);
      // Looked at before the next statement moves the data away. The answer is only built here and
      // goes out after the unlock, so a test that has seen it also finds the request recorded.
      if (!pairCode_.empty() && !m.value.binary && isPairCodeRequest(m.value.data))
        answer = jsonWrite(Json{{"t", "paircode"}, {"code", pairCode_}, {"ttl", 600}});
      received_.push_back({session, Clock::now(), std::move(m.value.data), m.value.binary});
    }
    changed_.notify_all();
    if (!answer.empty() && ws->sendText(answer, 10s)) break;
  }
  ws->closeNow();
  {
    std::lock_guard lock(mu_);
    // A newer dial may have replaced this socket; control_ is then left for that dial's handler to
    // clear.
    if (control_ == ws) control_.reset();
  }
  changed_.notify_all();
}

void FakeRelay::serveTunnel(net::Response& w, net::Request& r) {
  {
    std::lock_guard lock(mu_);
    tunnelQueries_.push_back(queryOf(r.target()));
  }
  auto accepted = net::acceptWebSocket(w, r, net::AcceptOptions{{}, 16u << 20});
  if (!accepted.ok()) return;
  std::shared_ptr<net::WebSocket> ws = std::move(accepted.value);
  {
    std::lock_guard lock(mu_);
    if (stopping_) return ws->closeNow();
    // The handler returns while the socket stays open in this list: takeTunnel shares it with a
    // test, and the destructor closes it.
    tunnels_.push_back(ws);
  }
  changed_.notify_all();
}

void FakeRelay::setRegisterReply(int status, std::string body) {
  std::lock_guard lock(mu_);
  registerStatus_ = status;
  registerBody_ = std::move(body);
}

std::vector<FakeRelay::Registration> FakeRelay::registrations() const {
  std::lock_guard lock(mu_);
  return registrations_;
}

void FakeRelay::refuseControl(int n) {
  std::lock_guard lock(mu_);
  refuse_ = n;
}

std::vector<FakeRelay::Dial> FakeRelay::controlDials() const {
  std::lock_guard lock(mu_);
  return dials_;
}

bool FakeRelay::waitControlSessions(int sessions, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // Asks for an open session besides the count: when the only session so far has closed, a wait
  // for 1 goes on until the host dials again.
  return changed_.wait_for(lock, timeout, [&] { return sessions_ >= sessions && control_; });
}

bool FakeRelay::waitControlDials(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return dials_.size() >= n; });
}

Error FakeRelay::sendControl(const std::string& data, bool binary) {
  std::shared_ptr<net::WebSocket> ws;
  {
    std::lock_guard lock(mu_);
    ws = control_;
  }
  if (!ws) return Error("no control session");
  return binary ? ws->sendBinary(data, 10s) : ws->sendText(data, 10s);
}

void FakeRelay::dropControl() {
  std::shared_ptr<net::WebSocket> ws;
  {
    std::lock_guard lock(mu_);
    ws = control_;
  }
  if (ws) ws->closeNow();
}

bool FakeRelay::controlOpen() const {
  std::lock_guard lock(mu_);
  return control_ != nullptr;
}

std::vector<FakeRelay::Received> FakeRelay::controlMessages() const {
  std::lock_guard lock(mu_);
  return received_;
}

bool FakeRelay::waitControlMessages(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

void FakeRelay::answerPairCodes(std::string code) {
  std::lock_guard lock(mu_);
  pairCode_ = std::move(code);
}

bool FakeRelay::waitControlClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return !control_; });
}

std::vector<std::string> FakeRelay::tunnelQueries() const {
  std::lock_guard lock(mu_);
  return tunnelQueries_;
}

std::shared_ptr<net::WebSocket> FakeRelay::takeTunnel(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  if (!changed_.wait_for(lock, timeout, [&] { return tunnels_.size() > tunnelsTaken_; })) return nullptr;
  // Hands out tunnels in order of arrival, each of them once.
  return tunnels_[tunnelsTaken_++];
}

void FakeRelay::reset() {
  // Both calls take mu_ themselves, so the lock comes after them. The wait gives serveControl time
  // to record its last message before the lists are emptied.
  dropControl();
  waitControlClosed(10s);
  std::lock_guard lock(mu_);
  registerStatus_ = 200;
  registerBody_.reset();
  registrations_.clear();
  refuse_ = 0;
  dials_.clear();
  sessions_ = 0;
  received_.clear();
  pairCode_.clear();
  tunnelQueries_.clear();
}

}  // namespace host::test
