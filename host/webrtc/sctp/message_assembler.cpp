#include "webrtc/sctp/message_assembler.h"

namespace host::webrtc {

std::optional<messageAssembler::message> messageAssembler::add(std::uint16_t stream, std::uint32_t ppid,
                                                               std::string_view piece, bool last) {
  auto it = partials_.find(stream);
  if (it == partials_.end()) {
    if (last) {
      // The common case: the message came in one delivery.
      if (piece.size() > limit_) {
        ++dropped_;
        return std::nullopt;
      }
      return message{stream, ppid, std::string(piece)};
    }
    it = partials_.emplace(stream, partial{ppid, {}, false}).first;
  }
  partial& p = it->second;
  if (!p.tooLarge && p.data.size() + piece.size() > limit_) {
    p.tooLarge = true;
    std::string().swap(p.data);
  }
  if (!p.tooLarge) p.data.append(piece);
  if (!last) return std::nullopt;
  std::optional<message> done;
  if (p.tooLarge)
    ++dropped_;
  else
    done = message{stream, p.ppid, std::move(p.data)};
  partials_.erase(it);
  return done;
}

void messageAssembler::abort(std::uint16_t stream) { partials_.erase(stream); }

std::size_t messageAssembler::heldBytes() const {
  std::size_t n = 0;
  for (const auto& [stream, p] : partials_) n += p.data.size();
  return n;
}

}  // namespace host::webrtc
