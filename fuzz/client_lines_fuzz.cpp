// The quick tunnel client's error output: lines of any length arriving in pieces of any size, each searched
// for the tunnel's public URL. The first input byte sets the piece size, the rest is the output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "relay/quick_url.h"
#include "stream/lines.h"

using namespace host;

namespace {

class PieceStream : public platform::PipeEnd {
 public:
  PieceStream(std::string data, size_t piece) : data_(std::move(data)), piece_(piece) {}
  Result<size_t> read(char* buf, size_t n) override {
    size_t take = std::min({n, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, take, buf);
    pos_ += take;
    return {take, Error()};
  }
  Error write(std::string_view) override { return Error("read only"); }
  void close() override {}

 private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] * 512u;
  PieceStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  forEachLine(stream, [](std::string_view line) {
    if (line.size() > maxOutputLine || line.find('\n') != std::string_view::npos) std::abort();
    auto url = quickURLIn(line);
    if (url && (url->rfind("https://", 0) != 0 || line.find(*url) == std::string_view::npos)) std::abort();
  }, LongLine::Skipped);
  return 0;
}
