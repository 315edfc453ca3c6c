#pragma once

#include <string>
#include <vector>

#include "desktop/input.h"

namespace host::test {

// Records what would be injected, in place of the system's input while it lives.
class InputRecorder final : public desktop::InputBackend {
 public:
  InputRecorder() { previous_ = desktop::setInputBackend(this); }
  ~InputRecorder() override { desktop::setInputBackend(previous_); }
  Error mouse(const desktop::MouseRecord& m) override {
    mice.push_back(m);
    return refuse ? Error("refused") : Error();
  }
  void key(std::uint16_t vk, bool up) override { keys.push_back(up ? -int(vk) : int(vk)); }
  void text(std::u32string_view typed) override { chars += typed; }

  std::vector<desktop::MouseRecord> mice;
  std::vector<int> keys;  // presses positive, releases negative
  std::u32string chars;
  bool refuse = false;

 private:
  desktop::InputBackend* previous_;
};

}  // namespace host::test
