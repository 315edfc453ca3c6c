#include "platform/app_process.h"
#include "shell/desktop_open.h"
#include "shell/sys_programs.h"

namespace host {

namespace {

// These open windows of their own: no hidden start.
void startVisible(const std::string& program, const std::vector<std::string>& args) {
  platform::DetachedSpec spec;
  spec.program = program;
  spec.args = args;
  platform::startDetached(spec);
}

}  // namespace

void openInBrowser(const std::string& url) { startVisible(sysProgram("rundll32"), {"url.dll,FileProtocolHandler", url}); }
void openTextFile(const std::string& path) { startVisible(sysProgram("notepad"), {path}); }

}  // namespace host
