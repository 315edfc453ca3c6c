#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "webrtc/sctp/callback_gate.h"
#include "webrtc/sctp/message_assembler.h"
#include "webrtc/sctp/sctp_association.h"
#include "webrtc/sctp/usrsctp_runtime.h"

struct socket;

namespace host::webrtc {

// One association's state behind sctpAssociation, shared with usrsctp's callbacks through the runtime's
// registry, so a callback that comes late finds it (or nothing) but never freed memory.
class sctpCore : public usrsctpEndpoint, public std::enable_shared_from_this<sctpCore> {
 public:
  sctpCore(std::function<void(std::string_view)> sendPacket, sctpAssociation::events ev);

  Error open(std::uint16_t localPort, std::uint16_t remotePort);  // socket, options, connect
  void onPacket(std::string_view packet);
  Error send(std::uint16_t stream, std::string_view data, bool binary);
  Error openChannel(std::uint16_t stream, std::string_view label);
  Error closeChannel(std::uint16_t stream);
  void shutdown();
  bool connected() const { return connected_; }
  void close();

  void output(std::string_view packet) override;
  // One delivery of usrsctp's receive callback: data is null when the association has ended.
  void receive(const void* data, std::size_t length, std::uint16_t stream, std::uint32_t ppid, int flags);

 private:
  // A channel closes by resetting both directions of its stream; it is closed once both are reset.
  enum class channelState { open, closing, closed };
  struct channel {
    std::string label;
    bool unordered = false;
    std::uint16_t prPolicy = 0;
    std::uint32_t prValue = 0;
    channelState state = channelState::open;
    bool incomingReset = false, outgoingReset = false;
  };

  Error sendRaw(std::uint16_t stream, std::uint32_t ppid, std::string_view data, const channel& how);
  void onMessage(const messageAssembler::message& m);
  void onDcep(std::uint16_t stream, std::string_view data);
  void onNotification(std::string_view n);
  void onStreamReset(std::uint16_t stream, bool incoming);
  void flushResets();
  void flushAcks();
  void ended();

  std::function<void(std::string_view)> sendPacket_;
  sctpAssociation::events ev_;
  std::uintptr_t id_ = 0;
  struct socket* sock_ = nullptr;
  callbackGate gate_;

  std::mutex closeMu_;  // one close at a time; later ones find it done
  bool closed_ = false;

  std::mutex deliverMu_;  // deliveries in order, one at a time
  messageAssembler assembler_{sctpAssociation::maxMessageSize};
  std::string notification_;

  std::mutex stateMu_;  // channels and resets; never held across usrsctp or the owner's callbacks
  std::map<std::uint16_t, channel> channels_;
  std::set<std::uint16_t> pendingResets_;
  std::set<std::uint16_t> pendingAcks_;
  std::vector<std::uint16_t> closedPending_;  // reported once usrsctp is done with the packet  // opens answered while
                                              // our reset of the stream was still under way

  std::atomic<bool> connected_ = false, ended_ = false, upPending_ = false;
};

}  // namespace host::webrtc
