#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace host::test {

// A child's output handed over from memory in pieces of at most a fixed size.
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

}  // namespace host::test
