#include "stream/control_msgs.h"

namespace host {

namespace {

void put16(std::string& s, std::uint16_t v) {
  s += char(v >> 8);
  s += char(v);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, std::uint16_t(v >> 16));
  put16(s, std::uint16_t(v));
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, std::uint32_t(v >> 32));
  put32(s, std::uint32_t(v));
}

// v truncated toward zero; out-of-range viewer input saturates instead of being undefined.
std::int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return std::int32_t(v);
}

}  // namespace

std::string keycodeMsg(int action, std::uint32_t keycode) {
  std::string m(1, char(0));
  m += char(action);
  put32(m, keycode);
  put32(m, 0);  // repeat
  put32(m, 0);  // meta state
  return m;
}

std::string textMsg(std::string_view text) {
  if (text.size() > maxInjectedText) text = text.substr(0, maxInjectedText);
  std::string m(1, char(1));
  put32(m, std::uint32_t(text.size()));
  m += text;
  return m;
}

std::string touchMsg(int action, std::int64_t pointer, double x, double y, int w, int h) {
  std::string m(1, char(2));
  m += char(action);
  put64(m, std::uint64_t(pointer));
  put32(m, std::uint32_t(truncToInt32(x * w)));
  put32(m, std::uint32_t(truncToInt32(y * h)));
  put16(m, std::uint16_t(w));
  put16(m, std::uint16_t(h));
  put16(m, action == 1 ? 0 : 0xFFFF);
  put32(m, 0);  // action button
  put32(m, 0);  // buttons
  return m;
}

std::string getClipboardMsg() { return std::string{char(8), char(0)}; }

std::string setClipboardMsg(std::uint64_t sequence, std::string_view text, bool paste) {
  std::string m(1, char(9));
  put64(m, sequence);
  m += char(paste ? 1 : 0);
  put32(m, std::uint32_t(text.size()));
  m += text;
  return m;
}

std::string resetVideoMsg() { return std::string(1, char(17)); }

}  // namespace host
