#include "net/content_type.h"

#include <map>

#include "base/strings.h"

namespace host {

namespace {

const std::map<std::string, std::string>& byExtension() {
  static const std::map<std::string, std::string> types = {
      {".apk", "application/vnd.android.package-archive"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".css", "text/css; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".gif", "image/gif"},
      {".heic", "image/heic"},
      {".ico", "image/x-icon"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".m4a", "audio/mp4"},
      {".mov", "video/quicktime"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webmanifest", "application/manifest+json; charset=utf-8"},
      {".webp", "image/webp"},
      {".xml", "text/xml; charset=utf-8"},
      {".zip", "application/zip"},
  };
  return types;
}

std::string sniff(std::string_view head) {
  struct Magic {
    std::string_view prefix;
    const char* type;
  };
  static const Magic magics[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"}, {"\xff\xd8\xff", "image/jpeg"}, {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},             {"%PDF-", "application/pdf"},  {"PK\x03\x04", "application/zip"},
  };
  for (const auto& m : magics)
    if (startsWith(head, m.prefix)) return m.type;
  // Bytes 4 to 7 are skipped, since they hold the RIFF chunk size, which differs from file to
  // file.
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return "image/webp";
  // Bytes from 0x80 up count as text, so UTF-8 passes; an empty head has no control byte and is
  // text too.
  for (unsigned char c : head) {
    bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b;
    if (control) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace

std::string contentTypeFor(std::string_view name, std::string_view head) {
  // Only the last dot counts: "a.tar.gz" looks up ".gz", which the table lacks, so its bytes
  // decide.
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto it = byExtension().find(toLower(name.substr(dot)));
    if (it != byExtension().end()) return it->second;
  }
  return sniff(head.substr(0, 512));
}

}  // namespace host
