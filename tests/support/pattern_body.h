#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace host::test {

// A body of any length that is cheap to make and where a lost, repeated or reordered piece shows: 64 KiB
// blocks of scrambled bytes, each block stamped with its number.
class PatternBody {
 public:
  static constexpr size_t kBlock = 65536;

  PatternBody() : block_(kBlock, '\0') {
    std::uint32_t x = 2463534242u;
    for (auto& c : block_) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
  }

  // Block number i of the body, cut to the length that remains of total.
  std::string block(std::uint64_t i, std::uint64_t total) const {
    std::string b = block_;
    std::memcpy(b.data(), &i, sizeof i);
    std::uint64_t start = i * kBlock;
    if (start + kBlock > total) b.resize(static_cast<size_t>(total - start));
    return b;
  }

  std::string whole(std::uint64_t total) const {
    std::string out;
    for (std::uint64_t i = 0; i * kBlock < total; ++i) out += block(i, total);
    return out;
  }

 private:
  std::string block_;
};

}  // namespace host::test
