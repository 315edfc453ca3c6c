#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace host::platform {

// Runs a child with its window hidden and waits for it: an error when it cannot start or exits non-zero.
Error quietRun(const std::string& program, const std::vector<std::string>& args);
// The same, with the child's standard output and error collected (combined).
Result<RunOutput> quietRunOutput(const std::string& program, const std::vector<std::string>& args);

// A system message box with no owner window, the caller's flags plus topmost and foreground; gives the pressed
// button's number. Without a desktop to show it on (Linux) the text is logged and the answer is No (7) for a
// Yes/No question, else OK (1).
int msgBox(const std::string& caption, const std::string& text, unsigned flags);

// The process runs with administrator rights (Windows: an elevated token; elsewhere: uid 0).
bool isElevated();

// A child started to live on its own: nothing waits for it, it survives the host's end.
struct DetachedSpec {
  std::string program;
  std::vector<std::string> args;
  std::string rawCommandLine;      // Windows: the whole command line, used as is when not empty
  std::string workDir;             // empty: the host's own
  unsigned creationFlags = 0;      // Windows process-creation flags (breakaway, no window, ...)
  bool hidden = false;             // Windows: start its window hidden
};
// Linux: a new session with null standard streams.
Error startDetached(const DetachedSpec& cmd);

// Both paths name the same file (device and inode; volume serial and file index on Windows), whatever their
// spelling. False when either cannot be examined.
bool sameFile(const std::string& a, const std::string& b);

// Removes a folder with everything in it, never descending into symbolic links or junctions (they are removed
// as entries, their targets stay untouched). No error when nothing is there.
Error removeTreeNoLinks(const std::string& path);

// The path made absolute against the working folder (no links resolved).
std::string absolutePath(const std::string& path);

}  // namespace host::platform

namespace host::platform {

// Blocks until stopWaiting() is called or (where signals exist) SIGTERM or SIGINT arrives; from the first
// call on, those two signals no longer end the process by themselves.
void waitForStop();
void stopWaiting();

}  // namespace host::platform

namespace host::platform {

// A program built without a console (the Windows release program) shows its output in the console it was
// started from, when there is one. Nothing to do elsewhere.
void attachParentConsole();

}  // namespace host::platform
