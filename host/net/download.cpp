/*
 * Streams a response into a side file while hashing it, then renames the file into place. err
 * holds the first failure: hashing and renaming are skipped once it is set, while the close runs
 * regardless.
 */
#include "net/download.h"

#include "net/http_client.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace host::net {

Result<Downloaded> downloadFile(const std::string& url, const std::string& path, const DownloadOptions& options) {
  HttpCall call;
  call.url = url;
  call.idleLimit = options.stallLimit;
  auto response = httpOpen(call);
  if (!response.ok()) return fail<Downloaded>(response.err);
  const HttpHead& head = response.value->head();
  if (head.status != 200) return fail<Downloaded>(Error("HTTP " + std::to_string(head.status)));

  const std::string part = path + ".part";
  auto file = platform::openForWrite(part);
  if (!file.ok()) return fail<Downloaded>(file.err);
  Downloaded done;
  crypto::Sha256 hash;
  const std::uint64_t total = head.contentLength.value_or(0);
  Error err = copyBody(*response.value, [&](std::string_view piece) {
    // Hash and count advance only after a successful write, so they describe what reached the
    // file.
    if (Error e = file.value->write(piece)) return e;
    hash.update(piece);
    done.bytes += piece.size();
    if (options.progress) options.progress(done.bytes, total);
    return Error();
  });
  // Without an announced length there is nothing to compare, and the end of the body is accepted
  // as it comes.
  if (!err && head.contentLength && done.bytes != *head.contentLength)
    err = Error("body ended after " + std::to_string(done.bytes) + " of " + std::to_string(total) + " bytes");
  // Closed before the rename or removal below; a close error counts only when nothing failed
  // earlier.
  Error closed = file.value->close();
  if (!err) err = closed;
  Result<crypto::Sha256Digest> digest;
  if (!err) {
    digest = hash.finish();
    err = digest.err;
  }
  if (!err) err = platform::renameFile(part, path);
  if (err) {
    platform::removeFile(part);
    return fail<Downloaded>(err);
  }
  done.sha256 = digest.value;
  return {done, {}};
}

}  // namespace host::net
