/*
 * Keeps one streamTiming, built on first use and handed out by reference.
 */
#include "stream/timing.h"

namespace host {

streamTiming& streamTimes() {
  static streamTiming timing;
  return timing;
}

}  // namespace host
