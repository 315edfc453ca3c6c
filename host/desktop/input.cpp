/*
 * Turns pointer, key and text requests into events for a backend, either the system's or a
 * replacement. Coordinates and key codes are worked out by helpers, so what is settled here is
 * mainly the order of events. The backend is looked up again for each call to it, so a replacement
 * takes effect even in the middle of a sequence.
 */
#include "desktop/input.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "desktop/keys.h"

namespace host::desktop {

namespace {
std::atomic<InputBackend*> replacement{nullptr};

InputBackend& backend() {
  InputBackend* b = replacement.load();
  return b ? *b : systemInput();
}
}  // namespace

// Only the pointer is kept, so the replacement must stay alive until another call takes it out.
InputBackend* setInputBackend(InputBackend* b) { return replacement.exchange(b); }

void sendMouse(std::uint32_t flags, std::int32_t data, double x, double y) {
  if (Error err = backend().mouse(absoluteMouse(flags, data, x, y)))
    logLine("SendInput 失敗（可能前景是系統管理員視窗，UIPI 擋下）: " + err.text());
}

void sendKey(std::uint16_t vk, bool up) { backend().key(vk, up); }

void sendText(std::string_view text) {
  std::vector<char32_t> chars = utf8CodePoints(text);
  backend().text({chars.data(), chars.size()});
}

// Codes are collected first so that exactly the pressed keys are released: ctrl, shift, a comes up
// as a, shift, ctrl.
void sendCombo(const std::vector<std::string>& names) {
  std::vector<std::uint16_t> codes;
  for (const auto& name : names)
    if (auto code = comboKeyCode(name)) codes.push_back(*code);
  for (auto code : codes) sendKey(code, false);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) sendKey(*it, true);
}

void inRelMove(double dx, double dy) {
  // The result is ignored: relative moves are best effort.
  for (auto [x, y] : relMoveSteps(dx, dy)) (void)backend().mouse({kMouseMove, 0, x, y});
}

void inRightHold(bool down) { (void)backend().mouse({down ? kMouseRightDown : kMouseRightUp, 0, 0, 0}); }

void inButton(bool right, bool down, double x, double y) {
  std::uint32_t button = right ? (down ? kMouseRightDown : kMouseRightUp) : (down ? kMouseLeftDown : kMouseLeftUp);
  if (down) {
    sendMouse(kMouseMove, 0, x, y);
    // Some programs ignore a press that arrives with the move that brought the pointer.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  sendMouse(button | kMouseMove, 0, x, y);
}

void inKey(std::string_view name, bool up) {
  if (auto code = namedKeyCode(name)) sendKey(*code, up);
}

}  // namespace host::desktop
