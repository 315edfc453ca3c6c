#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/signal.h"
#include "core/registry.h"
#include "net/tcp.h"
#include "platform/process.h"
#include "stream/frame.h"
#include "stream/viewer.h"

namespace host {

// One scrcpy server on one device with its video and control connections, shared by all the device's viewers.
// Owned through shared pointers: the device's sess, its viewers' handlers and its own tasks.
struct session : std::enable_shared_from_this<session> {
  devicePtr dev;           // the device record
  deviceFields devFields;  // the device's fields when the session started
  net::TcpConnPtr video;
  net::TcpConnPtr control;
  std::shared_ptr<platform::Process> proc;
  int fwdPort = 0;

  std::mutex mu;  // guards the fields below and the flow-control fields of every viewer
  int w = 1280;
  int h = 720;
  std::set<viewerPtr> viewers;
  videoMsg config;           // the last codec configuration, framed
  std::vector<videoMsg> gop;  // framed messages since the last key frame
  size_t gopBytes = 0;
  bool started = false;       // a video packet has been fanned out
  std::chrono::steady_clock::time_point lastReset{};
  bool imeOn = false;
  std::string fgPkg;
  std::uint64_t leaveCount = 0;  // viewer departures, so an idle end only follows the latest one
  bool ending = false;           // the idle end decided to close: no viewer may join any more
  // The last video packet, or when watching began if that came later; a stalled screen server ends the session.
  std::chrono::steady_clock::time_point videoAt = std::chrono::steady_clock::now();
  bool stallAsked = false;   // a key frame was asked for in the current quiet time
  bool stallEnding = false;  // the quiet time ended the session

  Signal closed;
  Signal cleanedUp;  // close() finished: server ended, forward removed
  Signal sizeSeen;  // the stream reported the picture size
  std::mutex ctrlMu;  // one control message at a time

  // Stagger gate: held by this session until its first picture.
  std::atomic<bool> liveSlot{false};
  std::atomic<bool> firstSeen{false};
  std::atomic<bool> gateReleased{false};
  std::shared_ptr<Signal> gateToken;

  int index() const { return devFields.Index; }
  const std::string& serial() const { return devFields.Serial; }

  // Closes the connections, ends the server and removes the forward; does its work once, from any thread.
  void close();

  // Video fan-out (fanout.cpp).
  void readVideo();
  void broadcast(std::string_view payload, bool config, bool key, std::uint64_t pts);
  // The same for a message already framed (its payload read in behind the header).
  void broadcastFramed(videoMsg msg, bool config, bool key);
  void broadcastText(const std::string& text);
  // A new viewer primed with the cached frames; null once the session ends or its idle end began.
  viewerPtr addViewer();
  void removeViewer(const viewerPtr& v);
  // Closes the session once it has had no viewer for the idle time (from now, or from the last departure).
  void endWhenUnwatched();
  void requestKeyFrame();
  // Looks at the video's quiet time every stallCheck while the session lives (video_stall.cpp).
  void watchVideoStall();
  void checkVideoStall(std::chrono::steady_clock::time_point now);

  // Control channel (control.cpp).
  void ctrl(std::string_view bytes);
  void touch(int action, std::int64_t pointer, double x, double y);
  void key(int code);
  void text(std::string_view s);
  void setClipboard(std::string_view s, bool paste);
  void readDeviceMsgs();
  void watchIME();

  // Lets the stagger gate go once this session's first picture arrived (or it had none to hold).
  void releaseGateOnce();
};

using sessionPtr = std::shared_ptr<session>;

// The device's running session, or a new one; stagger lets the start wait at the emulator stagger gate.
Result<sessionPtr> getSessionOpt(const deviceSnapshot& device, bool stagger);

// A new session, with up to three attempts when the ADB link is at fault.
Result<sessionPtr> startSessionRetry(const deviceSnapshot& device);

// One attempt to start the device's server and connect to it.
Result<sessionPtr> startSession(const deviceSnapshot& device);

// The 26 server arguments for a device, followed by the extra encoder arguments.
std::vector<std::string> serverArgs(const deviceFields& device, const std::string& scid, int bitRate,
                                    const std::vector<std::string>& extra);

}  // namespace host
