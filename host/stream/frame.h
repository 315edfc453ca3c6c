#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// One framed video message, built once and shared by every viewer's queue.
using videoMsg = std::shared_ptr<const std::string>;

// Length of the header frame puts before the payload.
constexpr size_t frameHeaderLen = 13;

// The viewer message for one H.264 packet: flags (bit 0 configuration, bit 1 key frame), the presentation
// time in milliseconds (low 32 bits, big-endian), the wall clock in milliseconds since 1970 as a big-endian
// double, then the payload unchanged.
videoMsg frame(std::string_view payload, bool config, bool key, std::uint64_t ptsMicros);

// The same with an explicit wall-clock time, for callers that stamp it themselves.
videoMsg frameAt(std::string_view payload, bool config, bool key, std::uint64_t ptsMicros, double wallMillis);

// Writes the header of frame into the frameHeaderLen bytes at head, for a message whose payload was read in
// behind it.
void writeFrameHeader(char* head, bool config, bool key, std::uint64_t ptsMicros, double wallMillis);

// Milliseconds since 1970-01-01 UTC, whole.
double wallClockMillis();

}  // namespace host
