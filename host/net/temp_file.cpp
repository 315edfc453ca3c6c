/*
 * Ties a temporary file to an object: create() has the platform make it, and the destructor
 * removes it by its path.
 */
#include "net/temp_file.h"

#include "platform/system.h"

namespace host {

Result<std::unique_ptr<TempFile>> TempFile::create(const std::string& prefix, const std::string& suffix) {
  auto path = platform::createTempFile(prefix, suffix);
  if (!path.ok()) return fail<std::unique_ptr<TempFile>>(path.err);
  return {std::unique_ptr<TempFile>(new TempFile(path.value)), {}};
}

TempFile::~TempFile() { platform::removeFile(path_); }

}  // namespace host
