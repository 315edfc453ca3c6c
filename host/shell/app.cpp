#include "shell/app.h"

#include "base/log.h"
#include "core/options.h"
#include "core/release.h"

namespace host {

bool runApp(const std::function<void()>&) {
  if (options().dev || !releaseBuild()) return false;
  // The installed tray application is not part of this build yet: a release-named program runs the
  // server in the foreground like a development run.
  logf("正式版安裝與小圖示尚未提供，以開發模式執行");
  return false;
}

}  // namespace host
