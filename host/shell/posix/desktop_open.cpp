/*
 * Hands web addresses and file paths alike to xdg-open, which picks the user's preferred
 * application; the result of the start is dropped.
 */
#include "platform/app_process.h"
#include "shell/desktop_open.h"
#include "shell/sys_programs.h"

namespace host {

namespace {

void xdgOpen(const std::string& what) {
  platform::DetachedSpec spec;
  spec.program = sysProgram("xdg-open");
  spec.args = {what};
  platform::startDetached(spec);
}

}  // namespace

void openInBrowser(const std::string& url) { xdgOpen(url); }
void openTextFile(const std::string& path) { xdgOpen(path); }

}  // namespace host
