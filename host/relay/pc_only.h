#pragma once

#include <string_view>

namespace host {

// The routes for the PC alone (relay status, desktop diagnostics, the management page): "/relay",
// "/deskdiag" and everything under "/local/". path is the decoded path without its query, as the HTTP server
// routes it.
bool pcOnlyPath(std::string_view path);

}  // namespace host
