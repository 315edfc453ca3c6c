/*
 * Reads a ZIP archive's directory once at open, then copies or inflates single entries on demand.
 * Both open overloads end in readDirectory, which finds the end record, follows the ZIP64 records
 * when a field is saturated, and fills entries_; a reader is handed out only if that succeeds.
 * extract checks an entry's offset and sizes against the source, then streams pieces to a sink
 * while counting bytes and updating a CRC. Names stay raw until entryPath turns one into a path.
 */
#include "archive/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "platform/system.h"

namespace host::archive {

namespace {

constexpr std::uint32_t kEndSig = 0x06054b50, kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50, kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46, kLocalSize = 30;
// A directory larger than this is not an archive we need.
constexpr std::uint64_t kMaxDirectory = 64ull << 20;

// Little-endian value, built from the highest byte down: 50 4b 05 06 gives 0x06054b50. The cast
// stops a byte above 0x7f from being sign-extended into the result. There is no bounds check here,
// so callers must have made sure the bytes exist.
std::uint64_t le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

class MemorySource final : public ZipSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Error readAt(std::uint64_t offset, char* buf, size_t n) override {
    // Subtracts instead of adding, so a huge offset cannot wrap round. With 10 bytes and offset 8,
    // two can be read and n = 3 is an error.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return Error("zip: read past the end");
    std::memcpy(buf, bytes_.data() + offset, n);
    return Error();
  }

 private:
  std::string bytes_;
};

class FileSource final : public ZipSource {
 public:
  FileSource(std::unique_ptr<platform::File> file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Error readAt(std::uint64_t offset, char* buf, size_t n) override {
    if (offset > size_ || n > size_ - offset) return Error("zip: read past the end");
    if (Error err = file_->seek(offset)) return err;
    while (n > 0) {
      auto got = file_->read(buf, n);
      if (!got.ok()) return got.err;
      // The size was taken at open; a file cut since then would return zero bytes for ever and
      // never end this loop.
      if (got.value == 0) return Error("zip: file shorter than it was");
      buf += got.value;
      n -= got.value;
    }
    return Error();
  }

 private:
  std::unique_ptr<platform::File> file_;
  std::uint64_t size_;
};

Error corrupt(const std::string& what) { return Error("zip: " + what); }

}  // namespace

std::unique_ptr<ZipSource> memorySource(std::string bytes) { return std::make_unique<MemorySource>(std::move(bytes)); }

Result<std::unique_ptr<ZipReader>> ZipReader::open(const std::string& path) {
  auto info = platform::statPath(path);
  if (!info.ok()) return fail<std::unique_ptr<ZipReader>>(info.err);
  auto file = platform::openForRead(path);
  if (!file.ok()) return fail<std::unique_ptr<ZipReader>>(file.err);
  return open(std::make_unique<FileSource>(std::move(file.value), info.value.size));
}

Result<std::unique_ptr<ZipReader>> ZipReader::open(std::unique_ptr<ZipSource> source) {
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(source)));
  if (Error err = reader->readDirectory()) return fail<std::unique_ptr<ZipReader>>(err);
  return {std::move(reader), {}};
}

Error ZipReader::readDirectory() {
  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  const std::uint64_t size = source_->size();
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndSize + 65535);
  std::string tail(tailSize, '\0');
  if (Error err = source_->readAt(size - tailSize, tail.data(), tail.size())) return err;
  size_t at = std::string::npos;
  // Scans backwards from the last place a 22-byte record fits. i starts one higher because the
  // test decrements it first: a 22-byte tail starts at 1 and looks at 0, and a shorter tail never
  // enters the loop.
  for (size_t i = tail.size() >= kEndSize ? tail.size() - kEndSize + 1 : 0; i-- > 0;) {
    // The comment length must reach exactly to the end of the archive, which rules out most chance
    // signatures inside a comment.
    if (le(&tail[i], 4) == kEndSig && le(&tail[i + 20], 2) == tail.size() - i - kEndSize) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return corrupt("not a ZIP archive (no end of central directory)");
  const std::uint64_t endOffset = size - tailSize + at;
  std::uint64_t count = le(&tail[at + 10], 2);
  std::uint64_t dirSize = le(&tail[at + 12], 4);
  std::uint64_t dirOffset = le(&tail[at + 16], 4);
  // One saturated field is enough to switch to the ZIP64 end record, which then replaces all three
  // values. Its locator lies directly before the ordinary end record.
  if (count == 0xffff || dirSize == 0xffffffff || dirOffset == 0xffffffff) {
    if (endOffset < kLocatorSize) return corrupt("ZIP64 locator missing");
    char locator[kLocatorSize];
    if (Error err = source_->readAt(endOffset - kLocatorSize, locator, sizeof locator)) return err;
    if (le(locator, 4) != kLocator64Sig) return corrupt("ZIP64 locator missing");
    char end64[kEnd64Size];
    if (Error err = source_->readAt(le(locator + 8, 8), end64, sizeof end64)) return corrupt("ZIP64 end record missing");
    if (le(end64, 4) != kEnd64Sig) return corrupt("ZIP64 end record missing");
    count = le(end64 + 32, 8);
    dirSize = le(end64 + 40, 8);
    dirOffset = le(end64 + 48, 8);
  }
  // Must come before the directory is allocated. With size 1000 and dirOffset 900, a dirSize of
  // 101 is refused; checking dirOffset first keeps the subtraction from wrapping.
  if (dirSize > kMaxDirectory || dirOffset > size || dirSize > size - dirOffset)
    return corrupt("central directory out of range");
  // An entry takes at least 46 bytes, so a 460-byte directory allows 10. This bounds the reserve
  // below, whatever count the archive states.
  if (count > dirSize / kCentralSize) return corrupt("more entries than the central directory holds");
  std::string dir(dirSize, '\0');
  if (Error err = source_->readAt(dirOffset, dir.data(), dir.size())) return err;

  size_t pos = 0;
  entries_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (dir.size() - pos < kCentralSize || le(&dir[pos], 4) != kCentralSig) return corrupt("bad central directory entry");
    const char* h = &dir[pos];
    ZipEntry e;
    e.madeBy = static_cast<std::uint16_t>(le(h + 4, 2));
    e.flags = static_cast<std::uint16_t>(le(h + 8, 2));
    e.method = static_cast<std::uint16_t>(le(h + 10, 2));
    e.crc32 = static_cast<std::uint32_t>(le(h + 16, 4));
    e.compressedSize = le(h + 20, 4);
    e.size = le(h + 24, 4);
    size_t nameLen = le(h + 28, 2), extraLen = le(h + 30, 2), commentLen = le(h + 32, 2);
    e.externalAttributes = static_cast<std::uint32_t>(le(h + 38, 4));
    e.localHeaderOffset = le(h + 42, 4);
    // Keeps pos within dir, so the subtraction at the top of the next round cannot wrap. The three
    // lengths are 16-bit, so their sum cannot overflow.
    if (dir.size() - pos - kCentralSize < nameLen + extraLen + commentLen) return corrupt("bad central directory entry");
    e.name.assign(h + kCentralSize, nameLen);
    // ZIP64 extra field: the 64-bit values of exactly those fields that hold all ones, in this order.
    const char* extra = h + kCentralSize + nameLen;
    for (size_t x = 0; x + 4 <= extraLen;) {
      size_t id = le(extra + x, 2), len = le(extra + x + 2, 2);
      if (x + 4 + len > extraLen) return corrupt("bad extra field");
      if (id == 0x0001) {
        const char* v = extra + x + 4;
        size_t left = len;
        // If size and localHeaderOffset are saturated but compressedSize is 500, the first 8 bytes
        // go to size and the next 8 to localHeaderOffset; compressedSize takes none.
        for (std::uint64_t* field : {&e.size, &e.compressedSize, &e.localHeaderOffset}) {
          if (*field != 0xffffffff) continue;
          if (left < 8) return corrupt("bad ZIP64 extra field");
          *field = le(v, 8);
          v += 8;
          left -= 8;
        }
      }
      x += 4 + len;
    }
    entries_.push_back(std::move(e));
    pos += kCentralSize + nameLen + extraLen + commentLen;
  }
  return Error();
}

const ZipEntry* ZipReader::find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

// The sink gets data before the final size and CRC are known, so its output counts only once this
// returns no error. Pieces are at most 256 KiB.
Error ZipReader::extract(const ZipEntry& entry, const std::function<Error(std::string_view)>& sink) {
  const std::string where = "zip: " + entry.name;
  if (entry.flags & 1) return Error(where + ": encrypted entries are not supported");
  if (entry.method != 0 && entry.method != 8)
    return Error(where + ": compression method " + std::to_string(entry.method) + " is not supported");
  char local[kLocalSize];
  if (Error err = source_->readAt(entry.localHeaderOffset, local, sizeof local)) return err.wrap(where);
  if (le(local, 4) != kLocalSig) return Error(where + ": bad local header");
  // The name and extra lengths come from the local header, since they can differ from the
  // directory's. A header at 100 with a 5-byte name and no extra puts the data at 135.
  std::uint64_t offset = entry.localHeaderOffset + kLocalSize + le(local + 26, 2) + le(local + 28, 2);
  if (offset > source_->size() || entry.compressedSize > source_->size() - offset)
    return Error(where + ": data out of range");
  if (entry.method == 0 && entry.compressedSize != entry.size) return Error(where + ": stored sizes differ");

  z_stream z{};
  // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
  if (entry.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error(where + ": zlib init failed");
  // Frees the zlib state on every return below, sink errors included; it is off for stored
  // entries, which never initialised it.
  struct End {
    z_stream* z;
    bool on;
    ~End() {
      if (on) inflateEnd(z);
    }
  } end{&z, entry.method == 8};

  std::string in(std::min<std::uint64_t>(entry.compressedSize, 256 * 1024), '\0');
  std::string out(256 * 1024, '\0');
  std::uint64_t left = entry.compressedSize, produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  auto deliver = [&](const char* data, size_t n) {
    produced += n;
    // Checked before the sink call, so a piece that crosses the limit is dropped whole: with size
    // 100 and two pieces of 60, the sink sees only the first.
    if (produced > entry.size) return Error(where + ": longer than its stated size");
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
    return sink(std::string_view(data, n));
  };
  auto readPiece = [&](size_t& n) {
    n = static_cast<size_t>(std::min<std::uint64_t>(left, in.size()));
    Error err = source_->readAt(offset, in.data(), n);
    offset += n;
    left -= n;
    return err.wrap(where);
  };
  bool streamEnd = entry.method == 0;
  if (entry.method == 0) {
    while (left > 0) {
      size_t n = 0;
      if (Error err = readPiece(n)) return err;
      if (Error err = deliver(in.data(), n)) return err;
    }
  }
  while (!streamEnd) {
    // Refills only when zlib has used up the last piece, because next_in points into the same
    // buffer.
    if (z.avail_in == 0 && left > 0) {
      size_t n = 0;
      if (Error err = readPiece(n)) return err;
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t got = out.size() - z.avail_out;
    if (got > 0)
      if (Error err = deliver(out.data(), got)) return err;
    if (rc == Z_STREAM_END) {
      streamEnd = true;
    } else if (rc == Z_BUF_ERROR) {
      // No progress was possible. With input still left the next round refills; with none, the
      // stream is incomplete and is reported below.
      if (z.avail_in == 0 && left == 0) break;  // wants input that is not there
    } else if (rc != Z_OK) {
      return Error(where + ": bad deflate data");
    }
  }
  if (!streamEnd) return Error(where + ": deflate data cut short");
  if (produced != entry.size) return Error(where + ": shorter than its stated size");
  if (crc != entry.crc32) return Error(where + ": CRC-32 mismatch");
  return Error();
}

Error ZipReader::extractToFile(const ZipEntry& entry, const std::string& path) {
  auto file = platform::openForWrite(path);
  if (!file.ok()) return file.err;
  Error err = extract(entry, [&](std::string_view piece) { return file.value->write(piece); });
  // Closed even after a failed extract, and before the removal. A close error counts too, but
  // never hides an earlier one.
  Error closed = file.value->close();
  if (!err) err = closed;
  if (err) platform::removeFile(path);
  return err;
}

Result<std::string> entryPath(const std::string& folder, std::string_view name) {
  auto refuse = [&](const char* why) {
    return fail<std::string>(Error("zip: unsafe entry name \"" + std::string(name) + "\": " + why));
  };
  if (name.empty()) return refuse("empty");
  if (name.front() == '/') return refuse("absolute");
  for (unsigned char c : name) {
    if (c == '\\') return refuse("backslash");
    if (c == ':') return refuse("drive letter or stream name");
    if (c < 0x20 || c == 0x7f) return refuse("control character");
  }
  std::string path = folder;
  std::string_view rest = name;
  // Drops one slash only: "a/b/" gives a and b, while "a//" leaves an empty second element and is
  // refused.
  if (rest.back() == '/') rest.remove_suffix(1);  // a folder entry
  while (true) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return refuse("empty, \".\" or \"..\" element");
    path = platform::joinPath(path, std::string(part));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {std::move(path), {}};
}

}  // namespace host::archive
