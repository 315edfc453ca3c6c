#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace host::test {

// Wine's loopback sockets accept any amount of data, so a send there never waits for the reader.
inline bool runningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

// Under wine 8 the Windows HTTP client reads a chunked body that the connection's close cut off before its
// last chunk as complete, so a cut-off reply cannot be told from a whole one there (not seen on Windows yet).
inline constexpr const char* kWineReadsCutOffBodiesAsComplete =
    "wine's WinHTTP reads a chunked body cut off by the connection's close as complete";

}  // namespace host::test
