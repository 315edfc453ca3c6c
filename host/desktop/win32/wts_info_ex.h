#pragma once

#include <windows.h>

namespace host::desktop {

// WTSINFOEXW as the system returns it for WTSSessionInfoEx; mingw's headers stop before it, so it is declared
// here with the Windows SDK's field names and types.
struct WtsInfoExLevel1 {
  ULONG SessionId;
  INT SessionState;  // WTS_CONNECTSTATE_CLASS
  LONG SessionFlags;
  WCHAR WinStationName[33];
  WCHAR UserName[21];
  WCHAR DomainName[18];
  LARGE_INTEGER LogonTime;
  LARGE_INTEGER ConnectTime;
  LARGE_INTEGER DisconnectTime;
  LARGE_INTEGER LastInputTime;
  LARGE_INTEGER CurrentTime;
  DWORD IncomingBytes;
  DWORD OutgoingBytes;
  DWORD IncomingFrames;
  DWORD OutgoingFrames;
  DWORD IncomingCompressedBytes;
  DWORD OutgoingCompressedBytes;
};

struct WtsInfoEx {
  DWORD Level;
  union {
    WtsInfoExLevel1 WTSInfoExLevel1;
  } Data;
};

}  // namespace host::desktop
