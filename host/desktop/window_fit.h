#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_target.h"
#include "net/http.h"

namespace host::desktop {

// The rectangle of the given aspect (width / height, 1 to 3) centred in the work area, as large as fits;
// nothing for any other aspect, NaN included.
std::optional<WinRect> fitRect(const WinRect& area, double aspect);

// The aspect of a query: a decimal number, 0 when it does not parse.
double parseAspect(std::string_view text);

// Resizes the target window to the phone's aspect, remembering the rectangle it had before its first fit.
bool fitWindow(std::string_view win, double aspect);
// Puts a fitted window back where it was; false when it was not fitted (or was restored already).
bool restoreWindow(std::string_view win);


// "/api/winfit": fit (aspect=) or restore (restore=1) the window win=; view-only phones may not.
void handleWinFit(net::Response& w, net::Request& r);

}  // namespace host::desktop
