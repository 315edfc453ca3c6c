/*
 * Takes the process from its start to the running server. hostMain registers routes and helpers,
 * then parses the options, and only then starts the adb watcher and fills the registry, since both
 * depend on the options. It offers startServer to the application shell first and starts the
 * server itself when runApp returns false.
 */
#include "core/entry.h"

#include "audio/solo.h"
#include "base/log.h"
#include "core/adb.h"
#include "core/options.h"
#include "core/registry.h"
#include "core/release.h"
#include "core/server.h"
#include "desktop/desk_shot.h"
#include "desktop/keep_awake.h"
#include "desktop/window_routes.h"
#include "emulators/emuact.h"
#include "emulators/ldfind.h"
#include "game/addon_update.h"
#include "game/wow_state.h"
#include "media/ffmpeg_provision.h"
#include "platform/app_process.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "shell/app.h"

namespace host {

void runStartupHooks() {
  // Subsystems append their routes and start their process-long helpers here, before the command line is
  // read; the call order is the order of their routes.
  registerFnpRoutes();
  startSoloRestore();
  desktop::registerCropRoute();
  game::registerWowStateRoute();
  registerEmuActRoutes();
  media::markNoFFmpegDownload();
  desktop::startKeepAwake();
  desktop::registerWindowRoutes();
}

namespace {

// A release build serves what discovery finds, not the development defaults.
void adjustForRelease() {
  Options& o = options();
  // Values given on the command line are kept; only defaults are replaced.
  if (!o.wasGiven("ldpath")) discoverEmulators();
  // With an empty list, allowed accepts any index.
  if (!o.wasGiven("only")) o.only.clear();
  if (!o.wasGiven("devices")) {
    // hostMain has already seeded the map from the default devices option, so those entries must
    // go again.
    std::lock_guard lock(devMu);
    devMap.clear();
  }
}

void checkAdbPresent() {
  std::string adbPath = platform::joinPath(options().tools, std::string("adb") + platform::exeSuffix);
  // A missing adb is only logged; the server still starts.
  if (auto found = platform::statPath(adbPath); !found.ok()) {
    logf("找不到 adb.exe：{}", found.err.text());
    logf("沒有 adb：只提供整台電腦遠端（沒有模擬器）");
  }
}

}  // namespace

int hostMain(const std::vector<std::string>& args) {
  runStartupHooks();
  // Looks at the raw arguments because parsing may print the usage text and exit, and the console
  // must be attached before that.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "-dev" || args[i] == "-h" || args[i] == "-help" || args[i] == "--help") platform::attachParentConsole();
  std::string program = args.empty() ? "host" : platform::baseName(args[0]);
  parseCommandLineOrExit(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), program);
  startAdbWatch();
  seedDevices(options().devices);
  if (releaseBuild()) adjustForRelease();
  if (runApp(startServer)) return 0;
  checkAdbPresent();
  startServer();
  return 0;
}

}  // namespace host
