// What phones and the relay send the host: JSON request bodies, the "/wsaudio" query's solo index, the relay's
// registration reply, a tunneled request's method, path and content type, and a tunneled body as messages up
// to its end marker. The first byte picks the reader, the rest is its input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_handler.h"
#include "base/json.h"
#include "net/json_request.h"
#include "net/websocket.h"
#include "relay/registration_reply.h"
#include "relay/tunnel.h"
#include "relay/tunnel_body.h"

using namespace host;

namespace {

// A request that has only a body, handed over in pieces of 1 to 5 bytes.
class BodyRequest final : public net::Request {
 public:
  explicit BodyRequest(std::string_view body) : body_(body) {}
  const std::string& method() const override { return empty_; }
  const std::string& target() const override { return empty_; }
  const std::string& path() const override { return empty_; }
  std::string query(std::string_view) const override { return ""; }
  bool hasQuery(std::string_view) const override { return false; }
  std::optional<std::string> header(std::string_view) const override { return std::nullopt; }
  const std::string& remoteAddr() const override { return empty_; }
  const std::string& localAddr() const override { return empty_; }
  const std::shared_ptr<net::ClientConnection>& connection() const override { return conn_; }
  std::optional<std::uint64_t> contentLength() const override { return std::nullopt; }
  Result<size_t> readBody(char* buf, size_t n) override {
    size_t piece = std::min({n, body_.size(), 1 + body_.size() % 5});
    std::memcpy(buf, body_.data(), piece);
    body_.remove_prefix(piece);
    return {piece, Error()};
  }

 private:
  std::string_view body_;
  std::string empty_;
  std::shared_ptr<net::ClientConnection> conn_;
};

// A tunnel socket whose messages are the input's records: a flag byte (odd: binary), a length byte, the data.
class RecordSocket final : public net::WebSocket {
 public:
  explicit RecordSocket(std::string_view records) : rest_(records) {}
  Result<Message> read() override {
    if (rest_.size() < 2) return fail<Message>(Error("closed"));
    Message m;
    m.binary = rest_[0] & 1;
    size_t n = std::min<size_t>(static_cast<unsigned char>(rest_[1]), rest_.size() - 2);
    m.data.assign(rest_.substr(2, n));
    rest_.remove_prefix(2 + n);
    return {std::move(m), Error()};
  }
  void setReadLimit(size_t) override {}
  void takeEarly(std::function<bool(const Message&)>) override {}
  Error send(SharedMessage, std::optional<std::chrono::milliseconds>) override { return Error(); }
  void attach(std::shared_ptr<Outbox>) override {}
  std::shared_ptr<Waker> waker() override { return nullptr; }
  void close(int, std::string_view) override {}
  void closeNow() override {}

 private:
  std::string_view rest_;
};

bool hasControlOrBlank(const std::string& s, bool blanksAllowed) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f || (c == ' ' && !blanksAllowed)) return true;
  return false;
}

void jsonBody(std::string_view body) {
  BodyRequest r(body);
  auto doc = net::readJsonObject(r, 4096, {{"confirm", net::jsonType::text}, {"i", net::jsonType::integer},
                                           {"x", net::jsonType::number}, {"on", net::jsonType::boolean}});
  if (!doc) return;
  if (body.size() > 4096 || !doc->is_object()) std::abort();
  auto typed = [&](const char* name, bool (Json::*is)() const) {
    const Json* m = jsonMember(*doc, name);
    if (m && !m->is_null() && !((*m).*is)()) std::abort();
  };
  typed("confirm", &Json::is_string);
  typed("i", &Json::is_number_integer);
  typed("x", &Json::is_number);
  typed("on", &Json::is_boolean);
}

void tunneledRequest(std::string_view text) {
  // Method, path and content type, separated by NUL bytes.
  tunnelOpen open;
  std::string* parts[] = {&open.method, &open.path, &open.ctype};
  size_t start = 0;
  for (std::string* part : parts) {
    size_t end = std::min(text.find('\0', start), text.size());
    if (start <= text.size()) part->assign(text.substr(start, end - start));
    start = end + 1;
  }
  if (localRequestProblem(open)) return;
  if (open.path.empty() || open.path[0] != '/' || hasControlOrBlank(open.path, false) ||
      hasControlOrBlank(open.method, false) || hasControlOrBlank(open.ctype, true))
    std::abort();
  (void)pcOnlyTarget(open.path);
}

void tunneledBody(std::string_view records) {
  tunnelLimits() = {64, 4096};  // small bounds: the spool to a file and the whole-body limit are both reached
  RecordSocket socket(records);
  tunnelBody body;
  bodyEnd end = receiveTunnelBody(socket, body);
  if (end == bodyEnd::complete && body.size() > 4096) std::abort();
  if (end == bodyEnd::tooLong && body.size() > 4096) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      jsonBody(text);
      break;
    case 1:
      if (auto i = soloIndexParam(std::string(text)); i && !((*i >= 0 && *i <= 99) || (*i >= 200 && *i <= 399)))
        std::abort();
      break;
    case 2:
      if (auto conf = parseRegistration(std::string(text)); conf && text.size() < conf->HostID.size())
        std::abort();
      break;
    case 3:
      tunneledRequest(text);
      break;
    case 4:
      tunneledBody(text);
      break;
  }
  return 0;
}
