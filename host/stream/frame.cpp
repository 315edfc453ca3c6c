/*
 * Builds the message viewers get for a video packet: a fixed big-endian header, then the payload,
 * in one shared string.
 */
#include "stream/frame.h"

#include <bit>
#include <chrono>

namespace host {

double wallClockMillis() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void writeFrameHeader(char* head, bool config, bool key, std::uint64_t ptsMicros, double wallMillis) {
  head[0] = char((config ? 1 : 0) | (key ? 2 : 0));
  // 1,500,000 microseconds become 1500, sent as the bytes 00 00 05 DC. The 32-bit value wraps
  // after about 49.7 days.
  auto ms = std::uint32_t(ptsMicros / 1000);
  for (int i = 0; i < 4; ++i) head[1 + i] = char(ms >> (24 - 8 * i));
  // The double's bit pattern is shifted out from the top byte, so the result does not depend on
  // the host's byte order. 1 + 4 + 8 bytes fill the header exactly.
  auto bits = std::bit_cast<std::uint64_t>(wallMillis);
  for (int i = 0; i < 8; ++i) head[5 + i] = char(bits >> (56 - 8 * i));
}

videoMsg frameAt(std::string_view payload, bool config, bool key, std::uint64_t ptsMicros, double wallMillis) {
  char head[frameHeaderLen];
  writeFrameHeader(head, config, key, ptsMicros, wallMillis);
  // Reserve and append: the payload is copied once and never zero-filled first.
  auto msg = std::make_shared<std::string>();
  msg->reserve(frameHeaderLen + payload.size());
  msg->append(head, frameHeaderLen);
  msg->append(payload);
  return msg;
}

videoMsg frame(std::string_view payload, bool config, bool key, std::uint64_t ptsMicros) {
  return frameAt(payload, config, key, ptsMicros, wallClockMillis());
}

}  // namespace host
