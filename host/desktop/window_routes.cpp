/*
 * Switches to physical pixels before either route exists, so neither handler is registered while
 * rectangles are still scaled.
 */
#include "desktop/window_routes.h"

#include "core/routes.h"
#include "desktop/window_fit.h"
#include "desktop/window_ops.h"
#include "desktop/windows_list.h"

namespace host::desktop {

void registerWindowRoutes() {
  makeDpiAware();
  addRoute("/api/windows", handleWindows);
  addRoute("/api/winfit", handleWinFit);
}

}  // namespace host::desktop
