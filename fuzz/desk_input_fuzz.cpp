// What a phone sends for desktop input (text to type, key names, coordinates, an aspect) and what other
// programs leave on the clipboard or in a session record: any bytes at all. Decoding must stay in bounds
// and give only values the injection can use.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "desktop/clipboard_text.h"
#include "desktop/input_math.h"
#include "desktop/keys.h"
#include "desktop/lock_state.h"
#include "desktop/window_fit.h"

using namespace host::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto cps = utf8CodePoints(text);
  if (cps.size() > size) std::abort();
  for (char32_t cp : cps) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
    if (utf16Units(cp).size() != (cp >= 0x10000 ? 2u : 1u)) std::abort();
  }

  std::string_view kept = clipboardCut(text, size / 2);
  if (kept.size() > size || text.substr(0, kept.size()) != kept || kept.find('\0') != std::string_view::npos)
    std::abort();

  (void)comboKeyCode(text);
  // Outside the table only letters and digits name a single key.
  if (auto code = namedKeyCode(text); code && !keyCodes().contains(text) && !std::isalnum(static_cast<unsigned char>(*code)))
    std::abort();

  (void)sessionLockFromInfo(std::span(reinterpret_cast<const std::byte*>(data), size));

  // Numbers as the phone's JSON may carry them: NaN, infinities and huge values included.
  if (size >= 16) {
    double x = 0, y = 0;
    std::memcpy(&x, data, 8);
    std::memcpy(&y, data + 8, 8);
    (void)absoluteMouse(kMouseMove, 0, x, y);
    auto steps = relMoveSteps(x, y);
    if (steps.empty() || steps.size() > 40) std::abort();
    WinRect area{0, 0, 1920, 1040, true};
    if (auto r = fitRect(area, x)) {
      if (r->left < area.left || r->top < area.top || r->right > area.right || r->bottom > area.bottom) std::abort();
    }
  }
  double aspect = parseAspect(text);
  (void)fitRect(WinRect{0, 0, 1280, 720, true}, aspect);
  return 0;
}
