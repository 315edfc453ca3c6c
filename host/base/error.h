#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace host {

// The failure of an operation, or nothing. Operations return it next to their result; nothing is thrown.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)), set_(true) {}

  explicit operator bool() const { return set_; }
  const std::string& text() const { return text_; }

  // "prefix: text", the usual way to say where a lower-level failure happened.
  Error wrap(std::string_view prefix) const {
    return set_ ? Error(std::string(prefix) + ": " + text_) : Error();
  }

 private:
  std::string text_;
  bool set_ = false;
};

// A value together with the error that may have prevented it.
template <class T>
struct Result {
  T value{};
  Error err;

  bool ok() const { return !err; }
};

template <class T>
Result<T> fail(Error err) {
  return Result<T>{T{}, std::move(err)};
}

}  // namespace host
