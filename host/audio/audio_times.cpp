/*
 * Keeps one mutable timing object, created on the first call.
 */
#include "audio/audio_times.h"

namespace host {

audioTiming& audioTimes() {
  static audioTiming timing;
  return timing;
}

}  // namespace host
