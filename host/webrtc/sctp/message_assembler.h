#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host::webrtc {

// Joins the pieces usrsctp hands out under partial delivery into whole messages, stream by stream. A message
// that grows past the limit is dropped whole: its bytes are let go as they come and nothing is given for it.
class messageAssembler {
 public:
  explicit messageAssembler(std::size_t limit) : limit_(limit) {}

  struct message {
    std::uint16_t stream = 0;
    std::uint32_t ppid = 0;
    std::string data;
  };
  // One piece of a message on `stream`; `last` when it ends the message. The whole message once it ends.
  std::optional<message> add(std::uint16_t stream, std::uint32_t ppid, std::string_view piece, bool last);
  // The sender gave up on the message being delivered on `stream` (partial delivery aborted).
  void abort(std::uint16_t stream);

  std::uint64_t dropped() const { return dropped_; }
  std::size_t heldBytes() const;

 private:
  struct partial {
    std::uint32_t ppid = 0;
    std::string data;
    bool tooLarge = false;
  };
  std::size_t limit_;
  std::map<std::uint16_t, partial> partials_;
  std::uint64_t dropped_ = 0;
};

}  // namespace host::webrtc
