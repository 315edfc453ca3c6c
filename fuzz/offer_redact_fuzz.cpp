// A failed WebRTC negotiation's error against the phone's offer (both may quote any bytes the phone sent):
// the logged text must never hold an offer's ICE password.
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webrtc/offer_redact.h"

namespace {

bool iceChars(std::string_view s) {
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '+' || c == '/')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The error, a zero byte, then the offer.
  size_t cut = in.find('\0');
  std::string_view err = in.substr(0, cut);
  std::string_view offer = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  std::string out = host::webrtc::withoutOffer(std::string(err), offer);
  if (out.size() > err.size() * 5 + 5) std::abort();
  constexpr std::string_view pwd = "a=ice-pwd:";
  for (size_t at = offer.find(pwd); at != std::string_view::npos; at = offer.find(pwd, at + 1)) {
    auto value = offer.substr(at + pwd.size());
    value = value.substr(0, value.find_first_of("\r\n"));
    // A real password: 22 or more ICE characters; the masks around it hold none.
    if (value.size() >= 22 && iceChars(value) && out.find(value) != std::string::npos) std::abort();
  }
  return 0;
}
