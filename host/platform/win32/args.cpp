/*
 * Returns the arguments as UTF-8 from the wide command line, since argv may have lost characters
 * in the ANSI code page; argv is the fallback when splitting fails.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/system.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(win32::toUtf8(wide[i]));
  LocalFree(wide);
  return out;
}

}  // namespace host::platform
