#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace host::webrtc {

class sctpCore;

// The data channels of one peer connection: an SCTP association over DTLS (usrsctp, AF_CONN) and the channel
// opening handshake on it. The phone opens the channels; either side may close one by resetting its stream.
class sctpAssociation {
 public:
  // Called from usrsctp's threads or from inside onPacket/send; never after close() returned.
  struct events {
    std::function<void(std::string_view data, bool binary)> onMessage;  // one data-channel message
    std::function<void(std::uint16_t stream, std::string label)> onChannelOpen;
    std::function<void()> onClosed;                             // the other side ended the association; once
    std::function<void()> onConnected;                          // the association is up (optional)
    std::function<void(std::uint16_t stream)> onChannelClosed;  // a channel's stream was reset (optional)
    std::function<void(std::uint16_t stream)> onChannelAcked;   // the other side took our openChannel (optional)
  };

  // Larger incoming messages are dropped whole; the association stays.
  static constexpr std::size_t maxMessageSize = 65536;
  static constexpr std::uint16_t streamCount = 1024;

  // Starts the association once DTLS is up (both sides connect, as browsers do). sendPacket gets each outgoing
  // SCTP packet for DTLS: from the thread inside onPacket, send or close, or from the "sctp-timers" thread
  // (retransmissions), with usrsctp's locks held, so it must neither call back in nor wait for those threads.
  static Result<std::unique_ptr<sctpAssociation>> start(std::uint16_t localPort, std::uint16_t remotePort,
                                                        std::function<void(std::string_view)> sendPacket, events ev);

  void onPacket(std::string_view packet);  // an SCTP packet that DTLS delivered
  // A text or binary message on an open stream (or one never opened here: a channel agreed out of band).
  Error send(std::uint16_t stream, std::string_view data, bool binary);
  // Opens a reliable ordered channel from this side; messages may follow at once.
  Error openChannel(std::uint16_t stream, std::string_view label);
  // Closes a channel by resetting its outgoing stream; the other side resets its own in answer.
  Error closeChannel(std::uint16_t stream);
  // Ends the association gracefully (SHUTDOWN, after what is queued has been delivered); close() still follows.
  void shutdown();
  bool connected() const;
  void close();  // idempotent; no callback runs after it returns
  ~sctpAssociation();

  sctpAssociation(const sctpAssociation&) = delete;
  sctpAssociation& operator=(const sctpAssociation&) = delete;

 private:
  explicit sctpAssociation(std::shared_ptr<sctpCore> core);
  std::shared_ptr<sctpCore> core_;
};

}  // namespace host::webrtc
