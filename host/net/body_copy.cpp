/*
 * Saves a request body to disk through one 256 KiB buffer, so memory use does not grow with the
 * body. receiveBodyToTemp creates the temporary file, runs copyBodyToFile into it and hands it
 * over only when both the copy and the close succeeded.
 */
#include "net/body_copy.h"

#include <vector>

namespace host {

namespace {
constexpr size_t kChunk = 256 * 1024;
}

Result<std::uint64_t> copyBodyToFile(net::Request& r, platform::File& file, std::uint64_t limit) {
  auto announced = r.contentLength();
  if (announced && *announced > limit) return fail<std::uint64_t>(Error("request body too large"));
  std::vector<char> buf(kChunk);
  std::uint64_t total = 0;
  while (true) {
    auto got = r.readBody(buf.data(), buf.size());
    if (!got.ok()) return fail<std::uint64_t>(got.err.wrap("read body"));
    if (got.value == 0) break;
    total += got.value;
    // Checked before the write, so the file never receives more than limit bytes even when no
    // length was announced; exactly limit bytes still pass.
    if (total > limit) return fail<std::uint64_t>(Error("request body too large"));
    if (Error err = file.write(std::string_view(buf.data(), got.value))) return fail<std::uint64_t>(err);
  }
  return {total, {}};
}

}  // namespace host

namespace host {

receivedBody receiveBodyToTemp(net::Request& r, const std::string& prefix, const std::string& suffix,
                               std::uint64_t limit, receiveFailure& failure) {
  // Set ahead of the steps it names, so the early returns already carry their reason.
  failure = receiveFailure::tempFile;
  auto temp = TempFile::create(prefix, suffix);
  if (!temp.ok()) return {};
  auto file = platform::openForWrite(temp.value->path());
  if (!file.ok()) return {};
  auto copied = copyBodyToFile(r, *file.value, limit);
  Error closed = file.value->close();
  failure = receiveFailure::copy;
  if (!copied.ok() || closed) return {};
  failure = receiveFailure::none;
  return {std::move(temp.value), copied.value};
}

}  // namespace host
