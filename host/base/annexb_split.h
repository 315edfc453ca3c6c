#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace host {

// The NAL units of an Annex-B byte string, without start codes, as views into data. Bytes before the first
// start code are not returned. Shared by the desktop's framing and the RTP packetizer.
std::vector<std::string_view> splitAnnexB(std::string_view data);

// The first i >= from with bytes 00 00 01 at i and i + 2 < limit, or npos.
std::size_t findAnnexBStartCode(const char* d, std::size_t from, std::size_t limit);

}  // namespace host
