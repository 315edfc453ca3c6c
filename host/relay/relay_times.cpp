/*
 * Keeps one timing record, created with its defaults on first use.
 */
#include "relay/relay_times.h"

namespace host {

relayTiming& relayTimes() {
  static relayTiming timing;
  return timing;
}

}  // namespace host
