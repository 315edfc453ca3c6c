#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/input_math.h"

namespace host::desktop {

// Where input events go: the system's injection (SendInput, XTest), or a recorder in tests.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  // One mouse event; an error when the system refused it.
  virtual Error mouse(const MouseRecord& m) = 0;
  // One key event by virtual-key code (the backend finds the scan code or key code and the extended flag).
  virtual void key(std::uint16_t vk, bool up) = 0;
  // Characters typed in order, each pressed and released.
  virtual void text(std::u32string_view chars) = 0;
};

// The system's backend, for the life of the process.
InputBackend& systemInput();

// Replaces where events go (tests); null restores the system's. Returns the one it replaced.
InputBackend* setInputBackend(InputBackend* backend);

// One absolute mouse event at fractions x, y of the virtual desktop (flags get ABSOLUTE and VIRTUALDESK).
void sendMouse(std::uint32_t flags, std::int32_t data, double x, double y);
// One key event.
void sendKey(std::uint16_t vk, bool up);
// Types the UTF-8 text character by character.
void sendText(std::string_view text);
// Presses the named keys in order and releases them in reverse; unknown names are skipped.
void sendCombo(const std::vector<std::string>& names);
// Relative pointer movement in pixels, in steps.
void inRelMove(double dx, double dy);
// The right button down or up where the pointer is.
void inRightHold(bool down);
// Left or right button at an absolute position; a press moves there first and waits 40 ms.
void inButton(bool right, bool down, double x, double y);
// One key event by name; an unknown name sends nothing.
void inKey(std::string_view name, bool up);

}  // namespace host::desktop
