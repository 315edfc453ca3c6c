#pragma once

#include <string>

#include "net/http.h"

namespace host {

// Sends one regular file of the PC the usual way: a Content-Type from the extension or the content,
// Last-Modified with If-Modified-Since, and single byte ranges (Range, If-Range; a request for several
// ranges gets the whole file). A missing path, or one that is not a regular file, answers 404.
void serveFile(net::Response& w, net::Request& r, const std::string& path);

}  // namespace host
