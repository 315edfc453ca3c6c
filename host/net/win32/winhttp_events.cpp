/*
 * Turns WinHTTP's callbacks, which arrive on its own threads, into results that a blocked thread
 * can pick up. The static callback finds its object through the context value, sorts the
 * notification into a slot and wakes the waiters; arming and waiting are the other half, on the
 * thread that made the call. One mutex guards all the state and one condition variable announces
 * each change to it that can end a wait. The object holds references to itself, one per adopted
 * handle, which the closing notifications release.
 */
#include "net/win32/winhttp_events.h"

namespace host::net::detail {

void CALLBACK WinHttpEvents::notify(HINTERNET handle, DWORD_PTR context, DWORD status, void* info, DWORD length) {
  if (!context) return;  // the session's and connection's own notifications
  auto* self = reinterpret_cast<WinHttpEvents*>(context);
  switch (status) {
    // Only records the flags; it fills no slot, so the waiting thread goes on until the request's
    // error arrives.
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (info && length >= sizeof(DWORD)) {
        std::lock_guard lock(self->mu_);
        self->secureFlags_ = *static_cast<DWORD*>(info);
      }
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      self->complete(Handshake, {});
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
      Completion c;
      if (info && length >= sizeof(WINHTTP_WEB_SOCKET_STATUS)) {
        auto* ws = static_cast<WINHTTP_WEB_SOCKET_STATUS*>(info);
        c.bytes = ws->dwBytesTransferred;
        c.type = ws->eBufferType;
      }
      self->complete(Receive, c);
      break;
    }
    // These share a slot, so a send and a shutdown must not be in flight together.
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_SHUTDOWN_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_CLOSE_COMPLETE:
      self->complete(Send, {});
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      if (!info || length < sizeof(WINHTTP_ASYNC_RESULT)) break;
      Completion c;
      c.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      // An error of 0 would read as success to the waiter.
      if (!c.error) c.error = ERROR_WINHTTP_INTERNAL_ERROR;
      bool onSocket;
      {
        // Locked in a scope of its own, because complete() takes the same mutex, which is not
        // recursive.
        std::lock_guard lock(self->mu_);
        onSocket = self->socket_ && handle == self->socket_;
      }
      if (!onSocket) {
        self->complete(Handshake, c);
      } else if (length >= sizeof(WINHTTP_WEB_SOCKET_ASYNC_RESULT)) {
        auto op = static_cast<WINHTTP_WEB_SOCKET_ASYNC_RESULT*>(info)->Operation;
        self->complete(op == WINHTTP_WEB_SOCKET_RECEIVE_OPERATION ? Receive : Send, c);
      }
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
      // Released after this function no longer touches the object.
      std::shared_ptr<WinHttpEvents> last = self->closed(handle);
      break;
    }
    default:
      break;
  }
}

// Call it exactly once per handle that carries the context: one too many keeps the object alive
// for good, one too few can free it while WinHTTP still uses it.
void WinHttpEvents::adopt() {
  std::lock_guard lock(mu_);
  heldByHandles_.push_back(shared_from_this());
}

void WinHttpEvents::keepAlso(std::shared_ptr<void> thing) {
  std::lock_guard lock(mu_);
  kept_.push_back(std::move(thing));
}

void WinHttpEvents::setSocket(HINTERNET socket) {
  std::lock_guard lock(mu_);
  socket_ = socket;
}

void WinHttpEvents::arm(Slot slot) {
  std::lock_guard lock(mu_);
  slots_[slot].reset();
}

// An outcome is looked for before the time is checked, so one that is already there wins even
// after the deadline. Reading leaves the slot filled; only arm() empties it.
std::optional<Completion> WinHttpEvents::wait(Slot slot,
                                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (slots_[slot] || (slot == Handshake ? requestClosed_ : socketClosed_)) break;
    auto until = deadline;
    // The earlier limit counts: with a deadline 10 s away and 5 s of grace left, the wait ends
    // after 5 s. It is worked out anew each round because stopWaiting() may set the grace during
    // the sleep.
    if (slot != Handshake && giveUpAt_ && (!until || *giveUpAt_ < *until)) until = giveUpAt_;
    if (!until) {
      cv_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() >= *until) break;
    cv_.wait_until(lock, *until);
  }
  return slots_[slot];
}

void WinHttpEvents::stopWaiting(std::chrono::steady_clock::duration grace) {
  {
    std::lock_guard lock(mu_);
    // The first call fixes the moment; later ones do not extend it.
    if (!giveUpAt_) giveUpAt_ = std::chrono::steady_clock::now() + grace;
  }
  cv_.notify_all();
}

DWORD WinHttpEvents::secureFlags() {
  std::lock_guard lock(mu_);
  return secureFlags_;
}

void WinHttpEvents::complete(Slot slot, Completion c) {
  {
    std::lock_guard lock(mu_);
    slots_[slot] = c;
  }
  cv_.notify_all();
}

// The references are interchangeable, so any one can be popped. With request and socket adopted,
// the first closing leaves one and the second empties the list and releases the kept objects.
// Those are destroyed on return, after the lock is gone, so their destructors do not run under it.
std::shared_ptr<WinHttpEvents> WinHttpEvents::closed(HINTERNET handle) {
  std::shared_ptr<WinHttpEvents> ref;
  std::vector<std::shared_ptr<void>> kept;
  {
    std::lock_guard lock(mu_);
    if (socket_ && handle == socket_)
      socketClosed_ = true;
    else
      requestClosed_ = true;
    if (!heldByHandles_.empty()) {
      ref = std::move(heldByHandles_.back());
      heldByHandles_.pop_back();
    }
    if (heldByHandles_.empty()) kept.swap(kept_);
  }
  cv_.notify_all();
  return ref;
}

}  // namespace host::net::detail
