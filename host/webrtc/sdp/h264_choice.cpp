/*
 * Ranks a video m-line's payload types by their rtpmap and fmtp text and returns the one with the
 * lowest rank. Parameter names and values are compared without regard to case.
 */
#include "webrtc/sdp/h264_choice.h"

#include "base/strings.h"

namespace host::webrtc {

namespace {

// "a=1;b=2" → the value of name (lower case), or empty.
std::string fmtpValue(std::string_view params, std::string_view name) {
  for (const std::string& piece : split(params, ';', false)) {
    std::string_view item = trimSpace(piece);
    auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    if (equalFold(trimSpace(item.substr(0, eq)), name)) return toLower(trimSpace(item.substr(eq + 1)));
  }
  return {};
}

// 0 the best, 3 not usable.
int rank(const sdpFormat& f) {
  if (!equalFold(f.rtpmap, "H264/90000")) return 3;
  if (fmtpValue(f.fmtp, "packetization-mode") != "1") return 3;
  std::string profile = fmtpValue(f.fmtp, "profile-level-id");
  if (profile == "42e01f") return 0;
  // The six digits are profile, constraint flags and level, two each: 42001f and 42e034 get 1,
  // 64001f gets 2. The size test comes first because substr(4) throws on a shorter text.
  if (profile.size() == 6 && startsWith(profile, "42") &&
      (profile.substr(4) == "1f" || profile.substr(2, 2) == "e0"))
    return 1;
  return 2;
}

}  // namespace

int chooseH264(const std::vector<int>& order, const std::map<int, sdpFormat>& formats) {
  int best = -1, bestRank = 3;
  for (int pt : order) {
    auto it = formats.find(pt);
    if (it == formats.end()) continue;
    int r = rank(it->second);
    // Strictly less, so the earlier of two equal ranks stays.
    if (r < bestRank) {
      best = pt;
      bestRank = r;
    }
  }
  return best;
}

}  // namespace host::webrtc
