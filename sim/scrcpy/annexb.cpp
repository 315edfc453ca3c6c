#include "scrcpy/annexb.h"

namespace devicesim {

namespace {

constexpr int kAccessUnitDelimiter = 9;
constexpr int kIdr = 5;
constexpr int kSps = 7;
constexpr int kPps = 8;

// Position of the next 00 00 01 start code at or after from; npos when none.
size_t findStartCode(const std::string& s, size_t from) {
  for (size_t i = from; i + 2 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) return i;
  }
  return std::string::npos;
}

}  // namespace

void AccessUnitSplitter::push(const char* data, size_t size) { buffer_.append(data, size); }

std::optional<AccessUnit> AccessUnitSplitter::next() {
  // The unit ends where the next delimiter begins; the buffer always starts at a delimiter.
  for (size_t at = findStartCode(buffer_, std::max<size_t>(scanFrom_, 3)); at != std::string::npos;
       at = findStartCode(buffer_, at + 3)) {
    if (at + 3 >= buffer_.size()) {
      scanFrom_ = at;
      return std::nullopt;
    }
    if ((buffer_[at + 3] & 0x1f) != kAccessUnitDelimiter) continue;
    size_t end = at > 0 && buffer_[at - 1] == 0 ? at - 1 : at;
    AccessUnit unit = classify(buffer_.substr(0, end));
    buffer_.erase(0, end);
    scanFrom_ = 0;
    return unit;
  }
  scanFrom_ = buffer_.size() > 3 ? buffer_.size() - 3 : 0;
  return std::nullopt;
}

std::optional<AccessUnit> AccessUnitSplitter::flush() {
  if (buffer_.empty()) return std::nullopt;
  AccessUnit unit = classify(buffer_);
  buffer_.clear();
  scanFrom_ = 0;
  if (unit.picture.empty() && unit.config.empty()) return std::nullopt;
  return unit;
}

AccessUnit AccessUnitSplitter::classify(const std::string& bytes) {
  AccessUnit unit;
  size_t at = findStartCode(bytes, 0);
  while (at != std::string::npos) {
    size_t payload = at + 3;
    size_t nextCode = findStartCode(bytes, payload);
    size_t end = nextCode == std::string::npos ? bytes.size() : nextCode;
    // A four-byte start code leaves a zero byte at the end of the previous unit.
    if (nextCode != std::string::npos && end > payload && bytes[end - 1] == 0) --end;
    if (payload < end) {
      int type = bytes[payload] & 0x1f;
      std::string nal = std::string("\0\0\0\1", 4) + bytes.substr(payload, end - payload);
      if (type == kSps || type == kPps) {
        unit.config += nal;
      } else if (type != kAccessUnitDelimiter) {
        unit.picture += nal;
        if (type == kIdr) unit.key = true;
      }
    }
    at = nextCode;
  }
  return unit;
}

}  // namespace devicesim
