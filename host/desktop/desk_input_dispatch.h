#pragma once

#include <set>
#include <string>

#include "desktop/desk_message.h"

namespace host::desktop {

// Carries out a desktop viewer's input and clipboard requests on one target ("" = the whole desktop). Keys
// pressed and not yet released are remembered, so that the end of the connection can release them.
class deskInput {
 public:
  deskInput(std::string win, std::string token) : win_(std::move(win)), token_(std::move(token)) {}
  ~deskInput() { releaseHeld(); }
  deskInput(const deskInput&) = delete;
  deskInput& operator=(const deskInput&) = delete;

  // True when m was one of the input or clipboard requests (and was carried out).
  bool apply(const deskMessage& m);
  // Releases every key still held down.
  void releaseHeld();

 private:
  void key(const std::string& name, bool up);
  void clipSet(const deskMessage& m);

  std::string win_;
  std::string token_;  // the phone's, whose name goes into the log
  std::set<std::string> held_;
};

}  // namespace host::desktop
