/*
 * Builds the route table from the startup hooks and checks the relative order of selected paths.
 * Other routes may stand between them.
 */
#include <gtest/gtest.h>

#include "core/entry.h"
#include "core/routes.h"

namespace host {
namespace {

TEST(RouteOrder, StartupRoutesThenTheFixedDeviceRoutes) {
  // The route list is global, so it is saved, emptied and put back. The table has to be built
  // before the restore, or it would hold the saved routes instead of the freshly registered ones.
  std::vector<route> saved = routes();
  routes().clear();
  runStartupHooks();
  std::vector<std::string> paths = buildRouteTable().paths();
  routes() = saved;
  auto pos = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  const std::vector<std::string> order = {
      "/api/list",   "/api/crop",   "/api/wowstate", "/api/emuact", "/api/apk",  "/api/windows",  "/api/winfit",
      "/api/power",  "/api/reboot", "/api/push",     "/api/files",  "/api/pull", "/api/upload",   "/shot",
      "/deskshot",   "/ws",         "/wsdesk",       "/wsaudio",    "/deskdiag", "/relay",        "/local/manage",
      "/api/login"};
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    ASSERT_LT(pos(order[k]), static_cast<long>(paths.size())) << order[k];
    EXPECT_LT(pos(order[k]), pos(order[k + 1])) << order[k] << " before " << order[k + 1];
  }
}

}  // namespace
}  // namespace host
