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

}  // namespace host::test
