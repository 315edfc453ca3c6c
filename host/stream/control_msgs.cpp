/*
 * Builds the control messages as byte strings, each beginning with its type byte, for the session
 * to write to the device. The functions keep no state and send nothing themselves. Field order and
 * widths are the protocol, so changing one shifts everything the receiver reads after it.
 */
#include "stream/control_msgs.h"

#include "base/byte_order.h"

namespace host {

namespace {

// v truncated toward zero; out-of-range viewer input saturates instead of being undefined.
std::int32_t truncToInt32(double v) {
  // NaN is the one value that differs from itself; it becomes 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return std::int32_t(v);
}

}  // namespace

std::string keycodeMsg(int action, std::uint32_t keycode) {
  std::string m(1, char(0));
  m += char(action);
  appendBE32(m, keycode);
  appendBE32(m, 0);  // repeat
  appendBE32(m, 0);  // meta state
  return m;
}

std::string textMsg(std::string_view text) {
  if (text.size() > maxInjectedText) text = text.substr(0, maxInjectedText);
  std::string m(1, char(1));
  appendBE32(m, std::uint32_t(text.size()));
  m += text;
  return m;
}

std::string touchMsg(int action, std::int64_t pointer, double x, double y, int w, int h) {
  std::string m(1, char(2));
  m += char(action);
  appendBE64(m, std::uint64_t(pointer));
  // Fractions become pixels: x 0.5 on a width of 1080 gives 540.
  appendBE32(m, std::uint32_t(truncToInt32(x * w)));
  appendBE32(m, std::uint32_t(truncToInt32(y * h)));
  appendBE16(m, std::uint16_t(w));
  appendBE16(m, std::uint16_t(h));
  // An up event carries 0 here, the other actions the 16-bit maximum.
  appendBE16(m, action == 1 ? 0 : 0xFFFF);
  appendBE32(m, 0);  // action button
  appendBE32(m, 0);  // buttons
  return m;
}

std::string getClipboardMsg() { return std::string{char(8), char(0)}; }

std::string setClipboardMsg(std::uint64_t sequence, std::string_view text, bool paste) {
  std::string m(1, char(9));
  appendBE64(m, sequence);
  m += char(paste ? 1 : 0);
  appendBE32(m, std::uint32_t(text.size()));
  m += text;
  return m;
}

std::string resetVideoMsg() { return std::string(1, char(17)); }

}  // namespace host
