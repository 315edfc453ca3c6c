#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "base/error.h"

namespace host::win32 {

// Holds one COM interface and releases it; written here because mingw has no WRL ComPtr.
template <class T>
class comPtr {
 public:
  comPtr() = default;
  ~comPtr() { reset(); }
  comPtr(const comPtr&) = delete;
  comPtr& operator=(const comPtr&) = delete;

  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The slot a creating call fills; releases what was held before.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A failed COM call as an error: what was asked and the result code.
inline Error hrError(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return Error(std::string(what) + ": " + code);
}

}  // namespace host::win32
