#pragma once

#include "base/error.h"

namespace host {

// The calling thread's single-threaded COM apartment, for as long as the object lives: Core Audio's objects
// belong to the thread that made them. Nothing to enter where the sound system has no COM.
class audioApartment {
 public:
  audioApartment();
  ~audioApartment();
  audioApartment(const audioApartment&) = delete;
  audioApartment& operator=(const audioApartment&) = delete;

  // Why the apartment could not be entered; the thread goes on without it.
  const Error& err() const { return err_; }

 private:
  bool entered_ = false;
  Error err_;
};

}  // namespace host
