#include <windows.h>

#include "desktop/input.h"
#include "desktop/keys.h"
#include "platform/win32/os_error.h"

namespace host::desktop {

namespace {

void sendKeyboard(WORD vk, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

class SendInputBackend final : public InputBackend {
 public:
  Error mouse(const MouseRecord& m) override {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = m.dx;
    in.mi.dy = m.dy;
    in.mi.mouseData = static_cast<DWORD>(m.data);
    in.mi.dwFlags = m.flags;
    if (SendInput(1, &in, sizeof in) == 0) {
      // The caller's log line names the call; only the system's text is wanted here.
      std::string text = platform::win32::osError("SendInput", GetLastError()).text();
      return Error(text.substr(text.find(": ") + 2));
    }
    return {};
  }

  void key(std::uint16_t vk, bool up) override {
    auto scan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    DWORD flags = (extendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    sendKeyboard(vk, scan, flags);
  }

  void text(std::u32string_view chars) override {
    // Beyond the Basic Multilingual Plane each surrogate goes down and up: 16 bits of the code point would
    // type another character.
    for (char32_t cp : chars) {
      for (std::uint16_t unit : utf16Units(cp)) {
        sendKeyboard(0, unit, KEYEVENTF_UNICODE);
        sendKeyboard(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
      }
    }
  }
};

}  // namespace

InputBackend& systemInput() {
  static SendInputBackend input;
  return input;
}

}  // namespace host::desktop
