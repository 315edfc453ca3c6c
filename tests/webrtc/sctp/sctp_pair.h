/*
 * Joins two SCTP associations in memory so that tests need no network. What one association sends
 * is copied into a packetLane, whose own thread passes it to the other association's onPacket.
 * What an association reports goes into its sideLog under a mutex, and waitFor sleeps until the
 * log satisfies a condition. sctpPair owns all of these and must take them down in order: a lane
 * is detached before its association is closed, and associations are destroyed before the lanes
 * and logs their callbacks use.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webrtc/sctp/sctp_association.h"

namespace host::webrtc::test {

using namespace std::chrono_literals;

// One direction of an in-memory wire: packets queue until the receiving association is attached, then a
// thread of the lane hands them over one by one, as the DTLS thread of a peer would.
class packetLane {
 public:
  packetLane() : pump_([this] { run(); }) {}
  ~packetLane() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    pump_.join();
  }
  void push(std::string_view packet) {
    {
      std::lock_guard lock(mu_);
      // Copies the bytes, so the sender's buffer is needed only during the call.
      queue_.emplace_back(packet);
    }
    cv_.notify_all();
  }
  void attach(sctpAssociation* to) {
    {
      std::lock_guard lock(mu_);
      to_ = to;
    }
    cv_.notify_all();
  }
  // After it returns the lane hands nothing more to the association.
  void detach() {
    std::unique_lock lock(mu_);
    to_ = nullptr;
    // Waits for an onPacket call under way. It must not be called from within onPacket on the
    // lane's thread, which would then wait for itself.
    cv_.wait(lock, [&] { return !delivering_; });
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || (to_ && !queue_.empty()); });
      if (stop_) return;
      std::string packet = std::move(queue_.front());
      queue_.pop_front();
      // Copied while locked, as detach may clear to_ during the delivery.
      sctpAssociation* to = to_;
      delivering_ = true;
      // onPacket can send an answer, which pushes to the other lane. If both lanes kept their
      // locks while delivering, each could wait for the other's forever.
      lock.unlock();
      to->onPacket(packet);
      lock.lock();
      delivering_ = false;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  sctpAssociation* to_ = nullptr;
  bool delivering_ = false, stop_ = false;
  // Declared last so that the mutex, the queue and the flags exist before the thread starts to use
  // them.
  std::thread pump_;
};

// What one side's association reported.
struct sideLog {
  struct message {
    std::string data;
    bool binary;
    bool operator==(const message&) const = default;
  };
  std::mutex mu;
  std::condition_variable changed;
  std::vector<message> messages;
  std::vector<std::pair<std::uint16_t, std::string>> opened;
  std::vector<std::uint16_t> acked, closedChannels;
  int closed = 0, connected = 0;
  // Atomic because the send callbacks raise it without taking mu.
  std::atomic<long> packetsOut = 0;

  // The callbacks keep a pointer to this log, so it must outlive the association they are given
  // to.
  sctpAssociation::events events() {
    sctpAssociation::events ev;
    ev.onMessage = [this](std::string_view data, bool binary) {
      // The bytes are copied into the log, since the view is only borrowed for the callback.
      note([&] { messages.push_back({std::string(data), binary}); });
    };
    ev.onChannelOpen = [this](std::uint16_t s, std::string label) { note([&] { opened.emplace_back(s, label); }); };
    ev.onChannelAcked = [this](std::uint16_t s) { note([&] { acked.push_back(s); }); };
    ev.onChannelClosed = [this](std::uint16_t s) { note([&] { closedChannels.push_back(s); }); };
    ev.onClosed = [this] { note([&] { ++closed; }); };
    ev.onConnected = [this] { note([&] { ++connected; }); };
    return ev;
  }
  void note(const std::function<void()>& change) {
    {
      std::lock_guard lock(mu);
      change();
    }
    changed.notify_all();
  }
  // Waits (10 s at most) until what was reported satisfies done.
  bool waitFor(const std::function<bool()>& done) {
    // The condition runs with mu held, so it may read the lists directly but must not call
    // events_seen, which would lock mu again.
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 10s, done);
  }
  std::size_t events_seen() {
    std::lock_guard lock(mu);
    return messages.size() + opened.size() + acked.size() + closedChannels.size() + closed + connected;
  }
};

// Two associations wired back to back: "host" answers as the host does, "phone" opens channels as a browser.
class sctpPair {
 public:
  sctpPair() {
    // The host may send before the phone exists; its packets wait in the lane until the phone is
    // attached below.
    auto h = sctpAssociation::start(
        5000, 5000,
        [this](std::string_view p) {
          ++hostLog.packetsOut;
          toPhone.push(p);
        },
        hostLog.events());
    auto p = sctpAssociation::start(
        5000, 5000,
        [this](std::string_view p) {
          ++phoneLog.packetsOut;
          toHost.push(p);
        },
        phoneLog.events());
    EXPECT_FALSE(h.err) << h.err.text();
    EXPECT_FALSE(p.err) << p.err.text();
    // If a start failed the pointer stays null; waitConnected then returns false and the close
    // functions do nothing.
    host = std::move(h.value);
    phone = std::move(p.value);
    if (host) toHost.attach(host.get());
    if (phone) toPhone.attach(phone.get());
  }
  ~sctpPair() {
    closeHost();
    closePhone();
  }
  bool waitConnected() {
    return host && phone && hostLog.waitFor([&] { return hostLog.connected > 0; }) &&
           phoneLog.waitFor([&] { return phoneLog.connected > 0; });
  }
  // The phone opens a channel and the host takes it.
  bool openChannel(std::uint16_t stream, const std::string& label) {
    if (auto err = phone->openChannel(stream, label)) {
      ADD_FAILURE() << err.text();
      return false;
    }
    auto opened = std::make_pair(stream, label);
    // Looks at the newest entry only, so a channel opened again on the same stream needs a label
    // different from its last one.
    if (!hostLog.waitFor([&] { return !hostLog.opened.empty() && hostLog.opened.back() == opened; })) {
      ADD_FAILURE() << "the host did not take the channel on stream " << stream << " (packets sent: host "
                    << hostLog.packetsOut << ", phone " << phoneLog.packetsOut << ")";
      return false;
    }
    if (!phoneLog.waitFor([&] { return !phoneLog.acked.empty() && phoneLog.acked.back() == stream; })) {
      ADD_FAILURE() << "the phone got no ACK on stream " << stream;
      return false;
    }
    return true;
  }
  void closeHost() {
    if (!host) return;
    // Detached first so that the lane is not inside onPacket while the association closes. The
    // pointer is kept, so a second call closes again.
    toHost.detach();
    host->close();
  }
  void closePhone() {
    if (!phone) return;
    toPhone.detach();
    // The lane to the host is still attached, so the host can learn of the close from the packets
    // it causes.
    phone->close();
  }

  // Members are destroyed in reverse order: the associations first, then the lanes their send
  // callbacks push to, and the logs last.
  sideLog hostLog, phoneLog;
  packetLane toHost, toPhone;
  std::unique_ptr<sctpAssociation> host, phone;
};

}  // namespace host::webrtc::test
