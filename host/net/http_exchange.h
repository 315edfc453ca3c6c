#pragma once

// The one-request step of the HTTP client that each system's backend provides; shared by host/net only.

#include <chrono>
#include <optional>

#include "net/http_client.h"
#include "net/url.h"

namespace host::net::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Sends one request to url (already parsed from call.url) and reads the response head; redirects are
// not followed here. Errors carry no URL: the caller adds it without the query.
Result<HttpResponsePtr> httpExchange(const HttpCall& call, const Url& url, Deadline deadline);

}  // namespace host::net::detail
