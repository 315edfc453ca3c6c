#include "webrtc/offer_redact.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace host::webrtc {

std::string withoutOffer(std::string err, std::string_view offerSdp) {
  auto trimmed = offerSdp;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
  // What is cut, each with its mark: the whole offer (with and without its last line end) and each ICE password
  // in it; where two start at one place, the longer.
  std::vector<std::pair<std::string_view, std::string_view>> cuts;
  if (!offerSdp.empty()) cuts.emplace_back(offerSdp, "(SDP)");
  if (!trimmed.empty() && trimmed.size() != offerSdp.size()) cuts.emplace_back(trimmed, "(SDP)");
  constexpr std::string_view pwd = "a=ice-pwd:";
  for (size_t at = offerSdp.find(pwd); at != std::string_view::npos; at = offerSdp.find(pwd, at + 1)) {
    auto value = offerSdp.substr(at + pwd.size());
    value = value.substr(0, value.find_first_of("\r\n"));
    if (!value.empty()) cuts.emplace_back(value, "***");
  }
  std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  // One pass over the error, so a mark put in is never cut again.
  std::string out;
  std::string_view rest = err;
  while (!rest.empty()) {
    auto cut = std::find_if(cuts.begin(), cuts.end(), [&](const auto& c) { return rest.starts_with(c.first); });
    if (cut == cuts.end()) {
      out += rest.front();
      rest.remove_prefix(1);
      continue;
    }
    out += cut->second;
    rest.remove_prefix(cut->first.size());
  }
  return out;
}

}  // namespace host::webrtc
