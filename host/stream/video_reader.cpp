#include <fmt/format.h>

#include <string>

#include "base/log.h"
#include "stream/buffered_reader.h"
#include "stream/session.h"
#include "stream/video_packet.h"

namespace host {

void session::readVideo() {
  auto self = shared_from_this();
  BufferedReader in([this](char* buf, size_t n) { return video->read(buf, n); }, 1048576);
  std::string payload;
  char codec[4];
  if (Error err = in.readFull(codec, sizeof codec)) {
    logf("讀 codec 失敗 {}", err.text());
    close();
    return;
  }
  while (true) {
    unsigned char raw[12];
    if (Error err = in.readFull(reinterpret_cast<char*>(raw), sizeof raw)) {
      logf("影片結束 {}", err.text());
      break;
    }
    videoHeader hdr = parseVideoHeader(raw);
    if (hdr.sizePacket) {
      {
        std::lock_guard lock(mu);
        w = int(hdr.width);
        h = int(hdr.height);
      }
      sizeSeen.set();
      broadcastText(fmt::format(R"({{"t":"v","w":{},"h":{}}})", hdr.width, hdr.height));
      continue;
    }
    if (hdr.length > maxVideoPayload) {
      logf("封包太大 {}", hdr.length);
      break;
    }
    payload.resize(hdr.length);
    if (in.readFull(payload.data(), payload.size())) break;
    if (!hdr.config && !firstSeen.exchange(true) && liveSlot) releaseGateOnce();
    broadcast(payload, hdr.config, hdr.key, hdr.pts);
  }
  close();
}

}  // namespace host
