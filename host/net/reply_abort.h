#pragma once

#include "net/http.h"

namespace host::net {

// A reply that can be ended as broken. The server's replies are; so is a wrapper that passes its reply on.
class AbortableResponse {
 public:
  virtual ~AbortableResponse() = default;
  virtual void abort() = 0;
};

// Ends the reply as broken: what was written goes out, then the connection closes without the body's proper
// end, so the client sees a cut-off body instead of a short complete one; later writes fail. A reply kept in
// memory has no connection to cut and is left as it is.
void abortReply(Response& w);

}  // namespace host::net
