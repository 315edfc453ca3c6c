#pragma once

// The one-request step of the HTTP client that each system's backend provides; shared by host/net only.

#include <chrono>
#include <optional>

#include "net/http_client.h"
#include "net/url.h"

namespace host::net::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// When the wait that starts now must end: the call's deadline or its idle limit from now, whichever is first.
Deadline stepDeadline(Deadline whole, std::optional<std::chrono::milliseconds> idle);

// The error of a wait that ran out: "timed out" when the call's deadline passed, else the idle limit's own.
Error waitExpired(Deadline whole, std::optional<std::chrono::milliseconds> idle);

// Sends one request to url (already parsed from call.url) and reads the response head; redirects are
// not followed here. Errors carry no URL: the caller adds it without the query.
Result<HttpResponsePtr> httpExchange(const HttpCall& call, const Url& url, Deadline deadline);

}  // namespace host::net::detail
