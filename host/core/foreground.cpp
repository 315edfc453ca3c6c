#include "core/foreground.h"

#include <chrono>

#include "base/context.h"
#include "core/adb.h"

namespace host {

fgPkgState queryFgPkg(const std::string& serial) {
  AdbOutput out = adbCtx(Context::withTimeout(Context::background(), std::chrono::seconds(2)),
                         {"-s", serial, "shell", "dumpsys", "window", "windows"});
  if (out.err) return {};
  return {parseFgPkg(out.out), true};
}

}  // namespace host
