/*
 * Holds the one process-wide set of child time limits, built on first use.
 */
#include "core/deadlines.h"

namespace host {

childDeadlines& deadlines() {
  static childDeadlines values;
  return values;
}

}  // namespace host
