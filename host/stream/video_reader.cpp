#include <fmt/format.h>

#include <string>

#include "base/log.h"
#include "stream/session.h"
#include "stream/video_packet.h"

namespace host {

namespace {

// Reads exactly n bytes; "EOF" when the stream ends first ("unexpected EOF" after a part).
Error readExact(net::TcpConn& conn, char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    auto got = conn.read(out + done, n - done);
    if (!got.ok()) return got.err;
    if (got.value == 0) return Error(done ? "unexpected EOF" : "EOF");
    done += got.value;
  }
  return Error();
}

}  // namespace

// Each payload is read from the socket straight into the message that every viewer's connection then sends
// from, behind room for the viewer header: the only copy of the bytes in the host is the socket read itself.
// There is no read-ahead buffer, as bytes read ahead would have to be copied out of it; a header read and a
// payload read per packet are few at 60 packets a second.
void session::readVideo() {
  auto self = shared_from_this();
  char codec[4];
  if (Error err = readExact(*video, codec, sizeof codec)) {
    logf("讀 codec 失敗 {}", err.text());
    close();
    return;
  }
  while (true) {
    unsigned char raw[12];
    if (Error err = readExact(*video, reinterpret_cast<char*>(raw), sizeof raw)) {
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
    auto msg = std::make_shared<std::string>();
    msg->resize(frameHeaderLen + hdr.length);  // zero-filled once: C++20 strings cannot grow uninitialised
    if (readExact(*video, msg->data() + frameHeaderLen, hdr.length)) break;
    writeFrameHeader(msg->data(), hdr.config, hdr.key, hdr.pts, wallClockMillis());
    if (!hdr.config && !firstSeen.exchange(true) && liveSlot) releaseGateOnce();
    broadcastFramed(std::move(msg), hdr.config, hdr.key);
  }
  close();
}

}  // namespace host
