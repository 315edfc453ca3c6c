#pragma once

#include <atomic>
#include <string_view>

#include "base/error.h"
#include "platform/process.h"

namespace host::platform::posix {

// A pipe end owned by the host: one file descriptor, closed with the object.
class FdPipeEnd : public PipeEnd {
 public:
  explicit FdPipeEnd(int fd) : fd_(fd) {}
  ~FdPipeEnd() override { close(); }
  FdPipeEnd(const FdPipeEnd&) = delete;
  FdPipeEnd& operator=(const FdPipeEnd&) = delete;

  Result<size_t> read(char* buf, size_t n) override;
  Error write(std::string_view data) override;
  // Must not race with a read or write on the same end; ending the child is the way to unblock a reader.
  void close() override;

 private:
  std::atomic<int> fd_;
};

// Both descriptors are close-on-exec and above the standard three, so neither reaches a child by accident.
struct PipeFds {
  int readFd = -1;
  int writeFd = -1;
};
Result<PipeFds> makePipe();

}  // namespace host::platform::posix
