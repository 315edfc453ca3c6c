/*
 * Reads a file piece by piece through one reused buffer and holds the running count against the
 * size taken at opening.
 */
#include "net/body_file.h"

namespace host::net::detail {

Result<std::unique_ptr<BodyFile>> BodyFile::open(const std::string& path) {
  auto info = platform::statPath(path);
  if (!info.ok()) return fail<std::unique_ptr<BodyFile>>(info.err.wrap("body"));
  auto file = platform::openForRead(path);
  if (!file.ok()) return fail<std::unique_ptr<BodyFile>>(file.err.wrap("body"));
  return {std::unique_ptr<BodyFile>(new BodyFile(std::move(file.value), info.value.size)), {}};
}

Result<std::string_view> BodyFile::next() {
  auto got = file_->read(buf_.data(), buf_.size());
  if (!got.ok()) return fail<std::string_view>(got.err.wrap("body"));
  read_ += got.value;
  // With size 100, an end after 90 bytes fails, and so does a count of 101 as soon as it is
  // reached.
  if (got.value == 0 ? read_ != size_ : read_ > size_)
    return fail<std::string_view>(Error("body: the file changed while it was sent"));
  // The piece points into buf_, so it is valid only until the next call.
  return {std::string_view(buf_.data(), got.value), {}};
}

}  // namespace host::net::detail
