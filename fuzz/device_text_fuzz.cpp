// What a device (or the adb server speaking for it) prints and sends: dumpsys reports, "adb connect",
// "adb devices" with and without -l, a folder's listing, the screen server's device messages and video packet
// headers. The first byte picks the reader, the rest is its input; each must stay in bounds and give only what
// the host can use without further checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/buffered_reader.h"
#include "core/adb_devices.h"
#include "core/devlist.h"
#include "core/foreground.h"
#include "emulators/clean_recents.h"
#include "emulators/phones.h"
#include "stream/device_msgs.h"
#include "stream/files/files.h"
#include "stream/ime.h"
#include "stream/video_packet.h"

using namespace host;

namespace {

bool digitsOnly(std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; }

void recents(std::string_view text) {
  for (const task& t : parseRecentTasks(text)) {
    // These go into shell commands: only package-name characters and digits may come through.
    if (t.pkg.empty() || t.pkg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") !=
                             std::string::npos)
      std::abort();
    if (!digitsOnly(t.id)) std::abort();
  }
}

void deviceMessages(std::string_view bytes) {
  size_t at = 0;
  // Reads in pieces of 1 to 7 bytes, as a socket may hand them over.
  BufferedReader in(
      [&](char* buf, size_t n) -> Result<size_t> {
        size_t piece = std::min<size_t>({n, bytes.size() - at, 1 + at % 7});
        std::memcpy(buf, bytes.data() + at, piece);
        at += piece;
        return {piece, Error()};
      },
      64);
  readDeviceMessages(in, [&](const std::string& text) {
    if (text.size() > maxDeviceClipboard || text.size() > bytes.size()) std::abort();
  });
}

// The video stream as the reader takes it: a 4-byte codec name, then headers, each followed by its payload.
void videoStream(std::string_view bytes) {
  if (bytes.size() < 4) return;
  size_t at = 4;
  while (bytes.size() - at >= 12) {
    videoHeader h = parseVideoHeader(reinterpret_cast<const unsigned char*>(bytes.data() + at));
    at += 12;
    if (h.sizePacket) {
      if (h.length != 0) std::abort();
      continue;
    }
    if (h.pts >> 61) std::abort();
    if (h.length > maxVideoPayload) return;
    if (bytes.size() - at < h.length) return;
    at += h.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      (void)parseIME(text);
      break;
    case 1: {
      std::string pkg = parseFgPkg(text);
      if (pkg.size() > text.size() || pkg.find_first_of("\r\n") != std::string::npos) std::abort();
      break;
    }
    case 2:
      recents(text);
      break;
    case 3:
      if (connectSucceeded(std::string(text)) && text.empty()) std::abort();
      break;
    case 4: {
      adbDevices d = splitAdbDevices(text);
      for (const auto& serial : d.offline)
        if (!d.listed.count(serial)) std::abort();
      // The same listing read for each serial's link state: a serial and a state, neither blank nor spaced.
      for (const auto& [serial, state] : parseLinkStates(std::string(text)))
        if (serial.empty() || state.empty() || serial.find_first_of(" \t\r\n") != std::string::npos ||
            state.find_first_of(" \t\r\n") != std::string::npos)
          std::abort();
      break;
    }
    case 5:
      for (const phoneLine& p : parsePhoneListing(std::string(text))) {
        if (p.serial.empty() || p.serial.find_first_of(" \t\r\n") != std::string::npos) std::abort();
        if (p.serial.rfind("127.", 0) == 0 || p.serial.rfind("emulator-", 0) == 0) std::abort();
      }
      break;
    case 6:
      for (const fileItem& f : parsePhoneListing("手機", std::string(text))) {
        if (f.Dir != "手機" || f.Name.find_first_of("\r\n") != std::string::npos) std::abort();
      }
      break;
    case 7:
      deviceMessages(text);
      break;
    case 8:
      videoStream(text);
      break;
  }
  return 0;
}
