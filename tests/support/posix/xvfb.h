#pragma once

#include <memory>
#include <string>

#include "platform/process.h"

namespace host::test {

// An Xvfb server on a free display number, ended when the object goes away.
class Xvfb {
 public:
  // Screen size as Xvfb's "WxHxD".
  static std::unique_ptr<Xvfb> start(const std::string& screen, std::string* error);
  ~Xvfb();
  const std::string& display() const { return display_; }

 private:
  Xvfb() = default;
  std::string display_;
  int number_ = -1;
  std::unique_ptr<platform::Process> process_;
};

// One 1280x720 Xvfb for the whole test program, started on first use, with DISPLAY set to it; empty (and the
// reason in error) when it cannot start.
std::string sharedTestDisplay(std::string* error);

}  // namespace host::test
