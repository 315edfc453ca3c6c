/*
 * Decodes the binary control stream into JSON, one message at a time, and builds the two replies
 * that go back on the same connection. The reader takes a type byte, then as many bytes as that
 * type calls for, and appends them all to one buffer, so field offsets count from the type byte at
 * 0. Nothing separates messages on the wire: a wrong byte count for one type would shift every
 * message after it.
 */
#include "scrcpy/control_messages.h"

#include "util/bytes.h"
#include "util/socket.h"

namespace devicesim {

namespace {

// Checked before the buffer grows, so a four-byte length cannot ask for up to 4 GiB. A length of
// exactly 1 MiB still passes.
constexpr size_t kMaxText = 1 << 20;

// The position in the table is the type number, so the order matters and the bound below must
// match the number of entries.
const char* typeName(int type) {
  static const char* const names[] = {
      "inject_keycode",     "inject_text",          "inject_touch_event",      "inject_scroll_event",
      "back_or_screen_on",  "expand_notification_panel", "expand_settings_panel", "collapse_panels",
      "get_clipboard",      "set_clipboard",        "set_display_power",       "rotate_device",
      "uhid_create",        "uhid_input",           "uhid_destroy",            "open_hard_keyboard_settings",
      "start_app",          "reset_video"};
  return type >= 0 && type < 18 ? names[type] : "unknown";
}

// Sign-extends a big-endian field: the two bytes FF FE read as 0xFFFE, bit 15 is set, the upper 48
// bits are filled and the result is -2. Eight-byte fields skip this step because shifting a 64-bit
// value by 64 is undefined.
int64_t signedValue(const std::string& raw, size_t at, int size) {
  uint64_t v = readBE(raw.data() + at, size);
  if (size < 8 && (v >> (size * 8 - 1)) & 1) v |= ~uint64_t(0) << (size * 8);
  return static_cast<int64_t>(v);
}

uint64_t unsignedValue(const std::string& raw, size_t at, int size) { return readBE(raw.data() + at, size); }

}  // namespace

// Appends to what is already there. On failure the string stays enlarged, so callers must drop the
// message. Zero bytes succeed without touching the socket, which lets empty texts through.
bool ControlMessageReader::take(size_t n, std::string* into) {
  size_t old = into->size();
  into->resize(old + n);
  return n == 0 || readExact(fd_, into->data() + old, n);
}

std::optional<ControlMessage> ControlMessageReader::next() {
  ControlMessage m;
  if (!take(1, &m.raw)) return std::nullopt;
  m.type = static_cast<unsigned char>(m.raw[0]);
  auto& f = m.fields;
  // A reference, not a copy: it sees the bytes that later take() calls append.
  const std::string& r = m.raw;
  // Reads a length field of the given size at the end of what was read so far, then that many bytes.
  auto lengthPrefixed = [&](int lengthSize, std::string* text) {
    if (!take(static_cast<size_t>(lengthSize), &m.raw)) return false;
    uint64_t length = unsignedValue(m.raw, m.raw.size() - lengthSize, lengthSize);
    if (length > kMaxText) return false;
    size_t start = m.raw.size();
    if (!take(length, &m.raw)) return false;
    *text = m.raw.substr(start);
    return true;
  };
  std::string text;
  switch (m.type) {
    case 0:
      if (!take(13, &m.raw)) return std::nullopt;
      f["action"] = unsignedValue(r, 1, 1);
      f["keycode"] = signedValue(r, 2, 4);
      f["repeat"] = signedValue(r, 6, 4);
      f["meta_state"] = signedValue(r, 10, 4);
      break;
    case 1:
      if (!lengthPrefixed(4, &text)) return std::nullopt;
      f["text"] = text;
      break;
    case 2:
      // 1 + 8 + 4 + 4 + 2 + 2 + 2 + 4 + 4 bytes, matching the reads below; the type byte shifts
      // their offsets by one.
      if (!take(31, &m.raw)) return std::nullopt;
      f["action"] = unsignedValue(r, 1, 1);
      f["pointer_id"] = signedValue(r, 2, 8);
      f["x"] = signedValue(r, 10, 4);
      f["y"] = signedValue(r, 14, 4);
      f["width"] = unsignedValue(r, 18, 2);
      f["height"] = unsignedValue(r, 20, 2);
      f["pressure"] = unsignedValue(r, 22, 2);
      f["action_button"] = signedValue(r, 24, 4);
      f["buttons"] = signedValue(r, 28, 4);
      break;
    case 3:
      if (!take(20, &m.raw)) return std::nullopt;
      f["x"] = signedValue(r, 1, 4);
      f["y"] = signedValue(r, 5, 4);
      f["width"] = unsignedValue(r, 9, 2);
      f["height"] = unsignedValue(r, 11, 2);
      f["hscroll"] = signedValue(r, 13, 2);
      f["vscroll"] = signedValue(r, 15, 2);
      f["buttons"] = signedValue(r, 17, 4);
      break;
    case 4:
    case 10:
      if (!take(1, &m.raw)) return std::nullopt;
      f[m.type == 4 ? "action" : "on"] = unsignedValue(r, 1, 1);
      break;
    case 8:
      if (!take(1, &m.raw)) return std::nullopt;
      f["copy_key"] = unsignedValue(r, 1, 1);
      break;
    case 9:
      if (!take(9, &m.raw)) return std::nullopt;
      f["sequence"] = unsignedValue(r, 1, 8);
      f["paste"] = unsignedValue(r, 9, 1) != 0;
      // The fixed part must be read first, because the length is taken from the last bytes in the
      // buffer.
      if (!lengthPrefixed(4, &text)) return std::nullopt;
      f["text"] = text;
      break;
    case 12: {
      if (!take(6, &m.raw)) return std::nullopt;
      f["id"] = unsignedValue(r, 1, 2);
      f["vendor_id"] = unsignedValue(r, 3, 2);
      f["product_id"] = unsignedValue(r, 5, 2);
      if (!lengthPrefixed(1, &text)) return std::nullopt;
      f["device_name"] = text;
      std::string descriptor;
      if (!lengthPrefixed(2, &descriptor)) return std::nullopt;
      // Only the size becomes a field; the descriptor's bytes remain visible in "hex".
      f["report_desc_size"] = descriptor.size();
      break;
    }
    case 13: {
      if (!take(2, &m.raw)) return std::nullopt;
      f["id"] = unsignedValue(r, 1, 2);
      std::string data;
      if (!lengthPrefixed(2, &data)) return std::nullopt;
      f["size"] = data.size();
      break;
    }
    case 14:
      if (!take(2, &m.raw)) return std::nullopt;
      f["id"] = unsignedValue(r, 1, 2);
      break;
    case 16:
      if (!lengthPrefixed(1, &text)) return std::nullopt;
      f["app"] = text;
      break;
    // These consist of the type byte alone.
    case 5: case 6: case 7: case 11: case 15: case 17:
      break;
    default:
      // The message is still returned so that the caller can log it, but its remaining bytes stay
      // unread in the connection.
      m.understood = false;
      break;
  }
  f["type"] = m.type;
  f["name"] = typeName(m.type);
  f["hex"] = toHex(m.raw);
  return m;
}

// Type byte 0, a four-byte length in bytes, then the text: "hi" becomes 00 00 00 00 02 68 69.
std::string clipboardDeviceMessage(const std::string& text) {
  std::string out(1, '\0');
  appendBE32(out, static_cast<uint32_t>(text.size()));
  return out + text;
}

// Type byte 1 and the eight-byte sequence of the request being confirmed, nine bytes in all.
std::string clipboardAckDeviceMessage(uint64_t sequence) {
  std::string out(1, '\1');
  appendBE64(out, sequence);
  return out;
}

}  // namespace devicesim
