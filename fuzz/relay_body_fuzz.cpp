// A request body as the relay reads it for its JSON endpoints: any bytes, arriving in pieces of any size, with
// any announced length. What it accepts must be one JSON object within the limit; what is too long must be
// refused as such, however it arrives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../relaysvc/body.h"

namespace {

constexpr size_t kLimit = 1024;

// The body comes in pieces whose sizes the input's first bytes give.
class PieceRequest final : public host::net::Request {
 public:
  PieceRequest(std::string body, std::string pieces, std::optional<std::uint64_t> length)
      : body_(std::move(body)), pieces_(std::move(pieces)), length_(length) {}
  const std::string& method() const override { return method_; }
  const std::string& target() const override { return empty_; }
  const std::string& path() const override { return empty_; }
  std::string query(std::string_view) const override { return {}; }
  bool hasQuery(std::string_view) const override { return false; }
  std::optional<std::string> header(std::string_view) const override { return std::nullopt; }
  const std::string& remoteAddr() const override { return empty_; }
  const std::string& localAddr() const override { return empty_; }
  const std::shared_ptr<host::net::ClientConnection>& connection() const override { return none_; }
  std::optional<std::uint64_t> contentLength() const override { return length_; }
  host::Result<size_t> readBody(char* buf, size_t n) override {
    size_t piece = pieces_.empty() ? n : 1 + static_cast<unsigned char>(pieces_[next_++ % pieces_.size()]) % 64;
    size_t take = std::min({n, piece, body_.size() - at_});
    std::memcpy(buf, body_.data() + at_, take);
    at_ += take;
    return {take, {}};
  }

 private:
  std::string method_ = "POST", empty_;
  std::shared_ptr<host::net::ClientConnection> none_;
  std::string body_, pieces_;
  std::optional<std::uint64_t> length_;
  size_t at_ = 0, next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t pieceBytes = data[0] % 8;
  const bool announced = data[1] & 1;
  if (size < 2 + pieceBytes) return 0;
  std::string pieces(reinterpret_cast<const char*>(data) + 2, pieceBytes);
  std::string body(reinterpret_cast<const char*>(data) + 2 + pieceBytes, size - 2 - pieceBytes);
  PieceRequest r(body, pieces, announced ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
  relay::Body got = relay::readJsonBody(r, kLimit);
  if (body.size() > kLimit && got.fault != relay::Body::Fault::tooLarge) std::abort();
  if (got.fault == relay::Body::Fault::none && !got.json.is_object()) std::abort();
  if (got.fault == relay::Body::Fault::stalled || got.fault == relay::Body::Fault::unreadable) std::abort();
  return 0;
}
