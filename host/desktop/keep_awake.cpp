#include "desktop/keep_awake.h"

#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/task.h"
#include "desktop/keep_awake_backend.h"
#include "platform/system.h"

namespace host::desktop {

void startKeepAwake() {
  if (platform::getEnv("CORVANE_NO_KEEPAWAKE").value_or("") == "1") return;
  // The request belongs to the thread (Windows) or connection (X) that made it, so that thread lives on.
  startTask("keep-awake", [] {
    bool held = requestKeepAwake();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    logLine(held ? "電腦端執行中：不讓電腦自動關螢幕／睡眠（CORVANE_NO_KEEPAWAKE=1 可關）" : "保持螢幕常亮設定失敗");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  });
}

}  // namespace host::desktop
