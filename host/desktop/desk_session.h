#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/signal.h"
#include "desktop/key_frame_run.h"
#include "platform/process.h"
#include "stream/viewer.h"

namespace host::desktop {

// Desktop viewers keep fewer messages than device viewers.
constexpr size_t deskViewerOut = 120;
constexpr size_t deskViewerText = 16;
// Unacknowledged bytes above which a desktop viewer skips pictures until the next key frame.
constexpr std::int64_t deskBacklogLimit = 614400;

viewerPtr newDeskViewer();

// One running capture of one target, shared by its viewers.
class deskSession : public std::enable_shared_from_this<deskSession> {
 public:
  deskSession(std::string win, std::shared_ptr<platform::Process> cmd, int w, int h)
      : win_(std::move(win)), cmd_(std::move(cmd)), w_(w), h_(h) {}

  const std::string& win() const { return win_; }
  int w() const { return w_; }
  int h() const { return h_; }
  // Fired once, when the reader has ended; a closed session is never reused.
  Signal& closed() { return closed_; }

  // Adds a viewer and puts the last parameter sets in its queue first, then the pictures since the last key
  // frame when they are kept (else it waits for the next key frame).
  void addViewer(const viewerPtr& v);
  // Removes a viewer; the last one to leave starts the idle stop.
  void leave(const viewerPtr& v);
  size_t viewerCount();
  // Records a viewer's acknowledgement (bytes received), under the session's lock.
  void ack(const viewerPtr& v, std::int64_t bytes);
  // The viewer skips pictures until the next key frame (it lost one), under the session's lock.
  void wantKey(const viewerPtr& v);
  // Gives the viewer its WebRTC slot, or takes it away (null). The slot it replaces took the pictures since
  // it came up, so the viewer's WebSocket path waits for a key frame.
  void setRtc(const viewerPtr& v, std::shared_ptr<rtcSlot> slot);
  // The phone lost a picture on the viewer's current WebRTC track: that track waits for a key frame.
  void rtcWantKey(const viewerPtr& v);

  // Offers one framed message to every viewer without blocking: WebRTC first, then the viewer's queue within
  // its backlog; a viewer that misses a picture waits for the next key frame. Parameter sets are kept for
  // viewers who join later and offered whatever the backlog.
  void broadcast(const videoMsg& msg, bool isConfig, bool isKey);

  // The host stops the capture itself: no fallback to another method follows.
  void stopIntent();
  bool intended() const { return intent_.load(); }

  // Reads the tool's output until it ends, then closes the session.
  void read(platform::PipeEnd& out);

 private:
  // The idle end once the last viewer's wait passed: ends the capture unless a viewer came back, and gives
  // a targeted window its place back.
  void stopAfterIdle(std::uint64_t departure);
  // No viewer came back since that departure, and no later departure started a wait of its own.
  bool idleSince(std::uint64_t departure);

  std::string win_;
  std::shared_ptr<platform::Process> cmd_;
  int w_ = 0, h_ = 0;
  std::mutex mu_;
  std::set<viewerPtr> viewers_;
  videoMsg config_;
  // Half the queue and half the window, so a joiner can take the next pictures too.
  KeyFrameRun run_{deskViewerOut / 2, deskBacklogLimit / 2};
  Signal closed_;
  std::atomic<bool> intent_{false};
  std::uint64_t departures_ = 0;  // last viewers leaving, under mu_: an idle stop follows the latest only
};
using deskSessionPtr = std::shared_ptr<deskSession>;

// The running capture of win, or a new one.
struct deskRes {
  deskSessionPtr s;
  Error err;
};
deskRes getDesk(std::string_view win);

// Puts a window fitted to a phone back to its former rectangle when its capture stops for want of viewers:
// restoreWindow, or what a test sets (null: restoreWindow again).
using RestoreWindowFn = void (*)(const std::string& win);
void setRestoreWindow(RestoreWindowFn fn);

// Takes win's capture out of the table and stops it, so that its viewers reconnect to one of the window's new
// size (after a fit).
void restartTarget(const std::string& win);

}  // namespace host::desktop
