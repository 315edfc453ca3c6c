/*
 * Answers a request for one file, settling everything that affects the status before the header
 * goes out. serveFile checks the path, then If-Modified-Since, then reads the start of the file
 * for its type, and last lets parseRange choose the bytes to send. The body is streamed through
 * one buffer, and from that point an error can only cut the reply short.
 */
#include "net/file_serve.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "base/strings.h"
#include "net/content_type.h"
#include "net/http_date.h"
#include "platform/file_system.h"

namespace host {

namespace {

constexpr size_t kChunk = 256 * 1024;

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// The outcome of a Range header against a file of size bytes.
struct RangeAsk {
  enum class Kind { Whole, One, Unsatisfiable } kind = Kind::Whole;
  ByteRange range;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n". Text that does not parse, and several ranges, mean the whole file.
RangeAsk parseRange(std::string_view header, std::uint64_t size) {
  // Starts as Whole, so each plain return of ask below means the header is ignored.
  RangeAsk ask;
  if (!startsWith(header, "bytes=")) return ask;
  std::string_view ranges = trimSpace(header.substr(6));
  if (ranges.find(',') != std::string_view::npos) return ask;
  size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return ask;
  std::string_view first = trimSpace(ranges.substr(0, dash)), last = trimSpace(ranges.substr(dash + 1));
  auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
    // Nineteen digits always fit in 64 bits, while twenty could overflow.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
  };
  if (first.empty()) {  // the last n bytes
    auto n = number(last);
    if (!n) return ask;
    if (*n == 0 || size == 0) return {RangeAsk::Kind::Unsatisfiable, {}};
    // For 1000 bytes, "-300" gives start 700 and length 300; "-5000" is cut to all 1000, still as
    // a range.
    std::uint64_t len = *n < size ? *n : size;
    return {RangeAsk::Kind::One, {size - len, len}};
  }
  auto start = number(first);
  if (!start) return ask;
  std::optional<std::uint64_t> end;
  if (!last.empty()) {
    end = number(last);
    // A reversed range such as "9-5" counts as unparsable and yields the whole file, not a 416.
    if (!end || *end < *start) return ask;
  }
  // This also catches an empty file, so size - 1 below cannot wrap around.
  if (*start >= size) return {RangeAsk::Kind::Unsatisfiable, {}};
  // Both ends are inclusive: of 1000 bytes, "0-99" is 100 bytes long, and "900-" or "900-5000"
  // stops at 999, also 100 bytes.
  std::uint64_t stop = end && *end < size - 1 ? *end : size - 1;
  return {RangeAsk::Kind::One, {*start, stop - *start + 1}};
}

// If-Range names the version the client holds; a range of another version would mix two files.
bool rangeStillValid(net::Request& r, std::int64_t modified) {
  auto ifRange = r.header("If-Range");
  if (!ifRange) return true;
  auto when = net::parseHttpDate(*ifRange);
  // The date must match exactly; a value that does not parse as a date drops the range, and the
  // client gets the whole file.
  return when && *when == modified;
}

bool notModified(net::Request& r, std::int64_t modified) {
  if (r.method() != "GET" && r.method() != "HEAD") return false;
  auto since = r.header("If-Modified-Since");
  // A modification time of zero or less is treated as unknown, just as serveFile then leaves out
  // Last-Modified.
  if (!since || modified <= 0) return false;
  auto when = net::parseHttpDate(*since);
  return when && modified <= *when;
}

}  // namespace

void serveFile(net::Response& w, net::Request& r, const std::string& path) {
  auto info = platform::statPath(path);
  if (!info.ok() || !info.value.isRegular) {
    net::replyText(w, 404, "404 page not found");
    return;
  }
  auto opened = platform::openForRead(path);
  if (!opened.ok()) {
    net::replyText(w, 403, "403 Forbidden");
    return;
  }
  platform::File& file = *opened.value;
  const std::uint64_t size = info.value.size;
  const std::int64_t modified = info.value.modified;

  if (modified > 0) w.setHeader("Last-Modified", net::httpDate(modified));
  if (notModified(r, modified)) {
    w.writeHeader(304);
    return;
  }

  std::vector<char> buf(kChunk);
  auto head = file.read(buf.data(), 512);
  // The bytes read for the type belong to the body too, hence the rewind; seek gives an Error,
  // which is true on failure.
  if (!head.ok() || file.seek(0)) {
    net::replyText(w, 500, "500 Internal Server Error");
    return;
  }
  w.setHeader("Content-Type", contentTypeFor(path, std::string_view(buf.data(), head.value)));
  w.setHeader("Accept-Ranges", "bytes");

  ByteRange send{0, size};
  int status = 200;
  if (auto range = r.header("Range"); range && rangeStillValid(r, modified)) {
    RangeAsk ask = parseRange(*range, size);
    if (ask.kind == RangeAsk::Kind::Unsatisfiable) {
      w.setHeader("Content-Range", fmt::format("bytes */{}", size));
      net::replyText(w, 416, "invalid range: failed to overlap");
      return;
    }
    if (ask.kind == RangeAsk::Kind::One) {
      send = ask.range;
      status = 206;
      w.setHeader("Content-Range", fmt::format("bytes {}-{}/{}", send.start, send.start + send.length - 1, size));
    }
  }
  if (file.seek(send.start)) {
    net::replyText(w, 500, "500 Internal Server Error");
    return;
  }
  w.setHeader("Content-Length", std::to_string(send.length));
  w.writeHeader(status);
  // HEAD leaves only here, so it carries the same status and length as the GET would.
  if (r.method() == "HEAD") return;
  std::uint64_t left = send.length;
  while (left > 0) {
    // Never asks for more than is left, so a file that grew meanwhile cannot exceed the announced
    // Content-Length.
    auto got = file.read(buf.data(), left < buf.size() ? static_cast<size_t>(left) : buf.size());
    if (!got.ok() || got.value == 0) break;  // the file shrank: the connection is closed short
    if (w.write(std::string_view(buf.data(), got.value))) break;
    left -= got.value;
  }
}

}  // namespace host
