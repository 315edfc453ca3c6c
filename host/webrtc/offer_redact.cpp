#include "webrtc/offer_redact.h"

namespace host::webrtc {

namespace {

void replaceAll(std::string& text, std::string_view part, std::string_view with) {
  if (part.empty()) return;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + with.size()))
    text.replace(at, part.size(), with);
}

}  // namespace

std::string withoutOffer(std::string err, std::string_view offerSdp) {
  auto trimmed = offerSdp;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
  replaceAll(err, offerSdp, "(SDP)");
  replaceAll(err, trimmed, "(SDP)");
  constexpr std::string_view pwd = "a=ice-pwd:";
  for (size_t at = offerSdp.find(pwd); at != std::string_view::npos; at = offerSdp.find(pwd, at + 1)) {
    auto value = offerSdp.substr(at + pwd.size());
    value = value.substr(0, value.find_first_of("\r\n"));
    replaceAll(err, value, "***");
  }
  return err;
}

}  // namespace host::webrtc
