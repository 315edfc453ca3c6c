/*
 * Gives a kernel handle a single owner that can be moved but not copied, and closes it on
 * destruction. Both failure values of the Windows API, null and INVALID_HANDLE_VALUE, are stored
 * as null, so one test covers them.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace host::platform::win32 {

// A kernel handle closed with its owner.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(valid(h) ? h : nullptr) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    // Without this check a self-move would close the handle and lose it.
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // The caller takes over the duty to close the handle.
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

  static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace host::platform::win32
