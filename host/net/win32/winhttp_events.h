#pragma once

// Where WinHTTP's asynchronous notifications for one WebSocket connection arrive; included by host/net/win32
// sources only.

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace host::net::detail {

// The outcome of one asynchronous call.
struct Completion {
  DWORD error = 0;  // 0 when it succeeded
  DWORD bytes = 0;
  WINHTTP_WEB_SOCKET_BUFFER_TYPE type = WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE;
};

// The context of a connection's request and WebSocket handles. WinHTTP allows one call of each kind in flight
// on a handle, so each kind has one slot: the thread that starts a call arms its slot and waits on it; the
// notification fills it. Each handle that names this object keeps it (and whatever was handed to keepAlso)
// alive until its closing notification, the last one WinHTTP sends for it, so buffers of calls in flight stay
// valid even when their thread stopped waiting.
class WinHttpEvents final : public std::enable_shared_from_this<WinHttpEvents> {
 public:
  enum Slot { Handshake, Receive, Send, SlotCount };

  // The callback to install on the session (with notificationMask).
  static void CALLBACK notify(HINTERNET handle, DWORD_PTR context, DWORD status, void* info, DWORD length);
  static constexpr DWORD notificationMask = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                            WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                            WINHTTP_CALLBACK_STATUS_SHUTDOWN_COMPLETE |
                                            WINHTTP_CALLBACK_STATUS_CLOSE_COMPLETE;

  // The context value that names this object.
  DWORD_PTR context() { return reinterpret_cast<DWORD_PTR>(this); }
  // A handle now names this object: it keeps it alive until its closing notification.
  void adopt();
  // Kept alive, too, until the last handle closed.
  void keepAlso(std::shared_ptr<void> thing);
  // From now on notifications for this handle are WebSocket ones.
  void setSocket(HINTERNET socket);

  // Empties slot before its call starts.
  void arm(Slot slot);
  // The slot's outcome once it came; nothing when the deadline passed first, or the handle the call ran on
  // closed without one, or the grace given by stopWaiting ran out.
  std::optional<Completion> wait(Slot slot, std::optional<std::chrono::steady_clock::time_point> deadline);
  // The socket handle was closed: its calls still in flight are waited for at most grace longer, should
  // WinHTTP never report them.
  void stopWaiting(std::chrono::steady_clock::duration grace);
  // What a secure-failure notification said was wrong with the certificate; 0 when none came.
  DWORD secureFlags();

 private:
  void complete(Slot slot, Completion c);
  // A handle's last notification: gives back the reference that handle held.
  std::shared_ptr<WinHttpEvents> closed(HINTERNET handle);

  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Completion> slots_[SlotCount];
  DWORD secureFlags_ = 0;
  HINTERNET socket_ = nullptr;
  bool socketClosed_ = false;
  std::optional<std::chrono::steady_clock::time_point> giveUpAt_;
  bool requestClosed_ = false;
  std::vector<std::shared_ptr<WinHttpEvents>> heldByHandles_;
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace host::net::detail
