#pragma once

namespace host::desktop {

// Start-up: per-monitor DPI awareness, then "/api/windows" and "/api/winfit" in the route table.
void registerWindowRoutes();

}  // namespace host::desktop
