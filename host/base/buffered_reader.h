#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "base/error.h"

namespace host {

// Reads exact byte counts from a source through a buffer, so small reads cost no system call each.
class BufferedReader {
 public:
  // source reads up to n bytes into buf, 0 at the end of the stream.
  using Source = std::function<Result<size_t>(char* buf, size_t n)>;

  BufferedReader(Source source, size_t capacity) : source_(std::move(source)), buf_(capacity) {}

  // Fills out with exactly n bytes; "EOF" when the stream ends first ("unexpected EOF" after a part).
  Error readFull(char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (begin_ == end_) {
        // A read larger than the buffer goes straight into out.
        if (n - done >= buf_.size()) {
          auto got = source_(out + done, n - done);
          if (!got.ok()) return got.err;
          if (got.value == 0) return Error(done ? "unexpected EOF" : "EOF");
          done += got.value;
          continue;
        }
        auto got = source_(buf_.data(), buf_.size());
        if (!got.ok()) return got.err;
        if (got.value == 0) return Error(done ? "unexpected EOF" : "EOF");
        begin_ = 0;
        end_ = got.value;
      }
      size_t take = std::min(n - done, end_ - begin_);
      std::memcpy(out + done, buf_.data() + begin_, take);
      begin_ += take;
      done += take;
    }
    return Error();
  }

 private:
  Source source_;
  std::vector<char> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace host
