#include "desktop/annexb.h"

#include <cstring>

namespace host::desktop {

namespace {

constexpr size_t kBoundarySkip = 5;  // the delimiter that opens the pending bytes is never a boundary

}  // namespace

void AccessUnitCutter::append(std::string_view chunk) {
  if (start_ > 0 && start_ >= pending_.size() / 2) {
    pending_.erase(0, start_);
    scan_ -= start_;
    start_ = 0;
  }
  pending_.append(chunk);
}

bool AccessUnitCutter::nextUnit(std::string_view& unit) {
  const char* d = pending_.data();
  size_t n = pending_.size();
  size_t from = std::max(scan_, start_ + kBoundarySkip);
  // A candidate i needs i + 4 < n: byte i + 3 (the NAL type) and one more must be there.
  size_t limit = n >= 2 ? n - 2 : 0;  // findStartCode's limit for the 01 byte: i + 2 < n - 2
  while (from + 2 < limit) {
    size_t at = findAnnexBStartCode(d, from, limit);
    if (at == std::string_view::npos) break;
    if ((static_cast<unsigned char>(d[at + 3]) & 0x1F) == 9) {
      size_t boundary = d[at - 1] == 0 ? at - 1 : at;
      unit = std::string_view(d + start_, boundary - start_);
      start_ = boundary;
      scan_ = start_ + kBoundarySkip;
      return true;
    }
    from = at + 1;
  }
  // Resume where the candidates ran out: from the first i whose i + 4 < n did not hold.
  scan_ = std::max(start_ + kBoundarySkip, n >= 4 ? n - 4 : 0);
  return false;
}

FramedUnit frameAccessUnit(std::string_view unit, std::uint64_t ptsMicros, double wallMillis) {
  static constexpr char kStart[4] = {0, 0, 0, 1};
  std::string params(frameHeaderLen, '\0');
  std::string picture(frameHeaderLen, '\0');
  picture.reserve(frameHeaderLen + unit.size() + 64);
  FramedUnit out;
  for (std::string_view nal : splitAnnexB(unit)) {
    if (nal.empty()) continue;
    int type = static_cast<unsigned char>(nal[0]) & 0x1F;
    if (type == 9) continue;
    std::string& to = (type == 7 || type == 8) ? params : picture;
    to.append(kStart, 4);
    to.append(nal);
    if (type == 5) out.key = true;
  }
  if (params.size() > frameHeaderLen) {
    writeFrameHeader(params.data(), true, false, ptsMicros, wallMillis);
    out.config = std::make_shared<const std::string>(std::move(params));
  }
  if (picture.size() > frameHeaderLen) {
    writeFrameHeader(picture.data(), false, out.key, ptsMicros, wallMillis);
    out.picture = std::make_shared<const std::string>(std::move(picture));
  } else {
    out.key = false;
  }
  return out;
}

}  // namespace host::desktop
