#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/json.h"
#include "body_watch.h"
#include "net/http.h"

namespace relay {

// A request body read whole, or why not.
struct Body {
  enum class Fault { none, tooLarge, unreadable, notJsonObject, stalled };
  Fault fault = Fault::none;
  host::Json json;
};

// Reads a body of at most limit bytes as one JSON object; a longer body is refused before it is read when
// its length is announced. A body that stalls past its times ends the connection (BodyWatch).
Body readJsonBody(host::net::Request& r, size_t limit, const BodyTimes& times = {});

// Answers the fault of a body: 413 for a long one, 408 for a stalled one (whose connection is gone already,
// so the status is for the log), 400 otherwise.
void replyBodyFault(host::net::Response& w, Body::Fault fault);

// The body as readJsonBody reads it; nothing once its fault was answered.
std::optional<host::Json> readJsonPost(host::net::Response& w, host::net::Request& r, size_t limit,
                                       const BodyTimes& times = {});

// True for a POST; anything else is answered 405.
bool isPost(host::net::Response& w, const host::net::Request& r);

// {"ok":false,"msg":...} with the status.
void replyFailure(host::net::Response& w, int status, std::string_view msg);

}  // namespace relay
