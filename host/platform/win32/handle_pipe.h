#pragma once

#include <windows.h>

#include <atomic>
#include <string_view>

#include "base/error.h"
#include "platform/process.h"
#include "platform/win32/owned_handle.h"

namespace host::platform::win32 {

// A pipe end owned by the host: one handle, closed with the object.
class HandlePipeEnd : public PipeEnd {
 public:
  explicit HandlePipeEnd(OwnedHandle h) : h_(h.release()) {}
  ~HandlePipeEnd() override { close(); }
  HandlePipeEnd(const HandlePipeEnd&) = delete;
  HandlePipeEnd& operator=(const HandlePipeEnd&) = delete;

  Result<size_t> read(char* buf, size_t n) override;
  Error write(std::string_view data) override;
  // Must not race with a read or write on the same end; ending the child is the way to unblock a reader.
  void close() override;

 private:
  std::atomic<HANDLE> h_;
};

// An anonymous pipe; neither end is inheritable (the child's end is made so only while it is started).
struct PipeHandles {
  OwnedHandle readEnd;
  OwnedHandle writeEnd;
};
Result<PipeHandles> makePipe();

}  // namespace host::platform::win32
