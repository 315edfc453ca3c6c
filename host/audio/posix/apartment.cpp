#include "audio/apartment.h"

namespace host {

// The sound server's client library needs no per-thread set-up.
audioApartment::audioApartment() = default;
audioApartment::~audioApartment() = default;

}  // namespace host
