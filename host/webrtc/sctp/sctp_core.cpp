#include "webrtc/sctp/sctp_core.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "webrtc/sctp/dcep_message.h"
#include "webrtc/sctp/sctp_ppid.h"
#include "webrtc/sctp/usrsctp_api.h"

namespace host::webrtc {
namespace {

// Fits an SCTP packet in one DTLS record in one UDP datagram on any path.
constexpr std::uint32_t kPathMtu = 1200;
constexpr int kBufferBytes = 1 << 20;
// usrsctp starts handing out a long message in pieces from this size on, so it holds no more than this of
// one message, and a message past our limit is let go as it comes.
constexpr std::uint32_t kPartialDeliveryPoint = 16 * 1024;

// usrsctp keeps PPIDs in network order and ports in network order.
std::uint32_t toNet32(std::uint32_t v) {
  unsigned char b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  std::uint32_t out;
  std::memcpy(&out, b, 4);
  return out;
}
std::uint32_t fromNet32(std::uint32_t v) {
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}
std::uint16_t toNet16(std::uint16_t v) {
  unsigned char b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
  std::uint16_t out;
  std::memcpy(&out, b, 2);
  return out;
}

bool inProgress(int e) {
#ifdef WSAEINPROGRESS
  if (e == WSAEINPROGRESS || e == WSAEWOULDBLOCK) return true;
#endif
  return e == EINPROGRESS;
}

Error usrsctpError(std::string_view what) {
  int e = errno;
  return Error(std::string(what) + ": " + std::generic_category().message(e) + " (" + std::to_string(e) + ")");
}

sockaddr_conn connAddress(std::uintptr_t id, std::uint16_t port) {
  sockaddr_conn a{};
#ifdef HAVE_SCONN_LEN
  a.sconn_len = sizeof(a);
#endif
  a.sconn_family = AF_CONN;
  a.sconn_port = toNet16(port);
  a.sconn_addr = usrsctpAddress(id);
  return a;
}

int receiveCallback(struct socket*, union sctp_sockstore, void* data, std::size_t length, struct sctp_rcvinfo rcv,
                    int flags, void* ulpInfo) {
  // Only associations register, so the endpoint found is one.
  auto endpoint = usrsctpFind(reinterpret_cast<std::uintptr_t>(ulpInfo));
  if (endpoint)
    static_cast<sctpCore*>(endpoint.get())->receive(data, length, rcv.rcv_sid, fromNet32(rcv.rcv_ppid), flags);
  std::free(data);  // ours to free, from usrsctp's malloc
  return 1;
}

}  // namespace

sctpCore::sctpCore(std::function<void(std::string_view)> sendPacket, sctpAssociation::events ev)
    : sendPacket_(std::move(sendPacket)), ev_(std::move(ev)) {}

Error sctpCore::open(std::uint16_t localPort, std::uint16_t remotePort) {
  id_ = usrsctpRegister(shared_from_this());
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, receiveCallback, nullptr, 0, usrsctpAddress(id_));
  if (!sock_) return usrsctpError("sctp socket");
  auto set = [&](int level, int name, const void* value, socklen_t size, const char* what) -> Error {
    if (usrsctp_setsockopt(sock_, level, name, value, size) < 0) return usrsctpError(what);
    return {};
  };
  if (usrsctp_set_non_blocking(sock_, 1) < 0) return usrsctpError("sctp non-blocking");
  int on = 1;
  if (auto e = set(IPPROTO_SCTP, SCTP_RECVRCVINFO, &on, sizeof on, "SCTP_RECVRCVINFO")) return e;
  if (auto e = set(IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof on, "SCTP_NODELAY")) return e;
  int bytes = kBufferBytes;
  if (auto e = set(SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes, "SO_RCVBUF")) return e;
  if (auto e = set(SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes, "SO_SNDBUF")) return e;
  std::uint32_t pdPoint = kPartialDeliveryPoint;
  if (auto e = set(IPPROTO_SCTP, SCTP_PARTIAL_DELIVERY_POINT, &pdPoint, sizeof pdPoint, "SCTP_PARTIAL_DELIVERY_POINT"))
    return e;
  // A close aborts at once: the peer connection is going away, there is nothing to drain.
  linger noLinger{};
  noLinger.l_onoff = 1;
  noLinger.l_linger = 0;
  if (auto e = set(SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger, "SO_LINGER")) return e;
  sctp_assoc_value reset{};
  reset.assoc_id = SCTP_ALL_ASSOC;
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  if (auto e = set(IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof reset, "SCTP_ENABLE_STREAM_RESET")) return e;
  sctp_initmsg init{};
  init.sinit_num_ostreams = sctpAssociation::streamCount;
  init.sinit_max_instreams = sctpAssociation::streamCount;
  if (auto e = set(IPPROTO_SCTP, SCTP_INITMSG, &init, sizeof init, "SCTP_INITMSG")) return e;
  for (std::uint16_t type :
       {SCTP_ASSOC_CHANGE, SCTP_SHUTDOWN_EVENT, SCTP_STREAM_RESET_EVENT, SCTP_PARTIAL_DELIVERY_EVENT}) {
    sctp_event event{};
    event.se_assoc_id = SCTP_ALL_ASSOC;
    event.se_type = type;
    event.se_on = 1;
    if (auto e = set(IPPROTO_SCTP, SCTP_EVENT, &event, sizeof event, "SCTP_EVENT")) return e;
  }

  sockaddr_conn local = connAddress(id_, localPort);
  if (usrsctp_bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) return usrsctpError("sctp bind");
  // Both sides connect; SCTP sorts out the crossing INITs.
  sockaddr_conn remote = connAddress(id_, remotePort);
  if (usrsctp_connect(sock_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0 && !inProgress(errno))
    return usrsctpError("sctp connect");
  // No path MTU discovery through DTLS: a fixed size that fits.
  sctp_paddrparams path{};
  std::memcpy(&path.spp_address, &remote, sizeof remote);
  path.spp_flags = SPP_PMTUD_DISABLE;
  path.spp_pathmtu = kPathMtu;
  return set(IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &path, sizeof path, "SCTP_PEER_ADDR_PARAMS");
}

void sctpCore::onPacket(std::string_view packet) {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (!p) return;
  usrsctp_conninput(usrsctpAddress(id_), packet.data(), packet.size(), 0);
  // Told only now that usrsctp is done with the packet: data sent from inside its COMM_UP notification can
  // stay queued with nothing to send it until the next packet or timer.
  // The same for a stream reset: the stream opens again only once usrsctp has finished the reset.
  if (upPending_.exchange(false)) {
    connected_ = true;
    if (gate_.working() && ev_.onConnected) ev_.onConnected();
  }
  flushAcks();
  std::vector<std::uint16_t> closed;
  {
    std::lock_guard lock(stateMu_);
    closed.swap(closedPending_);
  }
  for (auto s : closed)
    if (gate_.working() && ev_.onChannelClosed) ev_.onChannelClosed(s);
}

void sctpCore::output(std::string_view packet) {
  callbackGate::pass p(gate_, callbackGate::kind::output);
  if (p) sendPacket_(packet);
}

Error sctpCore::sendRaw(std::uint16_t stream, std::uint32_t ppid, std::string_view data, const channel& how) {
  sctp_sendv_spa spa{};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = stream;
  spa.sendv_sndinfo.snd_ppid = toNet32(ppid);
  spa.sendv_sndinfo.snd_flags = SCTP_EOR | (how.unordered ? SCTP_UNORDERED : 0);
  if (how.prPolicy != SCTP_PR_SCTP_NONE) {
    spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
    spa.sendv_prinfo.pr_policy = how.prPolicy;
    spa.sendv_prinfo.pr_value = how.prValue;
  }
  auto sent = usrsctp_sendv(sock_, data.data(), data.size(), nullptr, 0, &spa, sizeof spa, SCTP_SENDV_SPA, 0);
  if (sent < 0) return usrsctpError("sctp send");
  if (std::size_t(sent) != data.size()) return Error("sctp send: only part of the message was taken");
  return {};
}

Error sctpCore::send(std::uint16_t stream, std::string_view data, bool binary) {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (!p) return Error("sctp send: association closed");
  if (ended_) return Error("sctp send: the other side ended the association");
  channel how;
  {
    std::lock_guard lock(stateMu_);
    auto it = channels_.find(stream);
    if (it != channels_.end()) {
      if (it->second.state != channelState::open) return Error("sctp send: channel closed");
      how = it->second;
    }
  }
  if (data.empty()) {
    // SCTP carries no empty message: one zero byte stands for it.
    return sendRaw(stream, std::uint32_t(binary ? sctpPpid::binaryEmpty : sctpPpid::textEmpty),
                   std::string_view("\0", 1), how);
  }
  return sendRaw(stream, std::uint32_t(binary ? sctpPpid::binary : sctpPpid::text), data, how);
}

Error sctpCore::openChannel(std::uint16_t stream, std::string_view label) {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (!p) return Error("sctp open channel: association closed");
  channel c;
  c.label = std::string(label);
  {
    std::lock_guard lock(stateMu_);
    channels_[stream] = c;
  }
  dcepOpen open;
  open.label = std::string(label);
  return sendRaw(stream, std::uint32_t(sctpPpid::dcep), dcepOpenMessage(open), c);
}

Error sctpCore::closeChannel(std::uint16_t stream) {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (!p) return Error("sctp close channel: association closed");
  {
    std::lock_guard lock(stateMu_);
    auto it = channels_.find(stream);
    if (it == channels_.end() || it->second.state != channelState::open)
      return Error("sctp close channel: no open channel on stream " + std::to_string(stream));
    it->second.state = channelState::closing;
    pendingResets_.insert(stream);
  }
  flushResets();
  return {};
}

void sctpCore::flushResets() {
  std::vector<std::uint16_t> streams;
  {
    std::lock_guard lock(stateMu_);
    streams.assign(pendingResets_.begin(), pendingResets_.end());
  }
  if (streams.empty()) return;
  std::vector<unsigned char> buffer(sizeof(sctp_reset_streams) + streams.size() * sizeof(std::uint16_t));
  auto* request = reinterpret_cast<sctp_reset_streams*>(buffer.data());
  request->srs_assoc_id = SCTP_ALL_ASSOC;
  request->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  request->srs_number_streams = std::uint16_t(streams.size());
  std::memcpy(buffer.data() + offsetof(sctp_reset_streams, srs_stream_list), streams.data(),
              streams.size() * sizeof(std::uint16_t));
  // While an earlier reset is under way usrsctp refuses another; the next reset event tries again.
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, buffer.data(), socklen_t(buffer.size())) < 0) return;
  std::lock_guard lock(stateMu_);
  for (auto s : streams) pendingResets_.erase(s);
}

void sctpCore::receive(const void* data, std::size_t length, std::uint16_t stream, std::uint32_t ppid, int flags) {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (!p) return;
  std::lock_guard deliver(deliverMu_);
  if (!data) {
    ended();
    return;
  }
  std::string_view piece(static_cast<const char*>(data), length);
  bool last = (flags & MSG_EOR) != 0;
  if (flags & MSG_NOTIFICATION) {
    notification_.append(piece);
    if (!last) return;
    std::string n = std::move(notification_);
    notification_.clear();
    onNotification(n);
    return;
  }
  if (auto m = assembler_.add(stream, ppid, piece, last)) onMessage(*m);
}

void sctpCore::onMessage(const messageAssembler::message& m) {
  auto deliver = [&](std::string_view data, bool binary) {
    if (gate_.working() && ev_.onMessage) ev_.onMessage(data, binary);
  };
  switch (sctpPpid(m.ppid)) {
    case sctpPpid::dcep:
      onDcep(m.stream, m.data);
      break;
    case sctpPpid::text:
      deliver(m.data, false);
      break;
    case sctpPpid::binary:
      deliver(m.data, true);
      break;
    case sctpPpid::textEmpty:
      deliver({}, false);
      break;
    case sctpPpid::binaryEmpty:
      deliver({}, true);
      break;
    default:
      break;  // the deprecated partial PPIDs and unknown ones
  }
}

void sctpCore::onDcep(std::uint16_t stream, std::string_view data) {
  auto m = parseDcep(data);
  if (!m) return;
  if (m->type == dcepType::ack) {
    if (gate_.working() && ev_.onChannelAcked) ev_.onChannelAcked(stream);
    return;
  }
  channel c;
  c.label = m->open.label;
  c.unordered = m->open.unordered();
  switch (std::uint8_t(m->open.channelType) & 0x7f) {
    case 0x01:
      c.prPolicy = SCTP_PR_SCTP_RTX;
      c.prValue = m->open.reliability;
      break;
    case 0x02:
      c.prPolicy = SCTP_PR_SCTP_TTL;
      c.prValue = m->open.reliability;
      break;
    default:
      break;
  }
  {
    std::lock_guard lock(stateMu_);
    channels_[stream] = c;
    pendingAcks_.insert(stream);
  }
  flushAcks();
  if (gate_.working() && ev_.onChannelOpen) ev_.onChannelOpen(stream, c.label);
}

void sctpCore::flushAcks() {
  std::vector<std::uint16_t> streams;
  {
    std::lock_guard lock(stateMu_);
    if (pendingAcks_.empty()) return;
    streams.assign(pendingAcks_.begin(), pendingAcks_.end());
  }
  for (auto s : streams) {
    // Ordered and reliable, whatever the channel is: the ACK must not overtake or be lost. usrsctp refuses it
    // while our reset of a reused stream is still under way; the next packet or reset event tries again.
    if (sendRaw(s, std::uint32_t(sctpPpid::dcep), dcepAckMessage(), channel{})) continue;
    std::lock_guard lock(stateMu_);
    pendingAcks_.erase(s);
  }
}

void sctpCore::onNotification(std::string_view n) {
  sctp_notification head{};
  if (n.size() < sizeof(head.sn_header)) return;
  std::memcpy(&head, n.data(), std::min(n.size(), sizeof head));
  switch (head.sn_header.sn_type) {
    case SCTP_ASSOC_CHANGE:
      switch (head.sn_assoc_change.sac_state) {
        case SCTP_COMM_UP:
          upPending_ = true;
          break;
        case SCTP_COMM_LOST:
        case SCTP_SHUTDOWN_COMP:
        case SCTP_CANT_STR_ASSOC:
          ended();
          break;
        default:
          break;
      }
      break;
    case SCTP_SHUTDOWN_EVENT:
      ended();
      break;
    case SCTP_STREAM_RESET_EVENT: {
      const auto& reset = head.sn_strreset_event;
      constexpr std::size_t listAt = offsetof(sctp_stream_reset_event, strreset_stream_list);
      bool incoming = reset.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN;
      bool outgoing = reset.strreset_flags & SCTP_STREAM_RESET_OUTGOING_SSN;
      // A refused reset of ours is not asked again: asking at once would only be refused again.
      if ((incoming || outgoing) && !(reset.strreset_flags & (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED))) {
        std::size_t count = n.size() > listAt ? (n.size() - listAt) / sizeof(std::uint16_t) : 0;
        std::vector<std::uint16_t> streams(count);
        if (count) std::memcpy(streams.data(), n.data() + listAt, count * sizeof(std::uint16_t));
        if (streams.empty()) {  // every stream
          std::lock_guard lock(stateMu_);
          for (const auto& [s, c] : channels_) streams.push_back(s);
        }
        for (auto s : streams) onStreamReset(s, incoming);
      }
      flushResets();
      flushAcks();
      break;
    }
    case SCTP_PARTIAL_DELIVERY_EVENT:
      if (head.sn_pdapi_event.pdapi_indication == SCTP_PARTIAL_DELIVERY_ABORTED)
        assembler_.abort(std::uint16_t(head.sn_pdapi_event.pdapi_stream));
      break;
    default:
      break;
  }
}

void sctpCore::onStreamReset(std::uint16_t stream, bool incoming) {
  if (incoming) assembler_.abort(stream);
  {
    std::lock_guard lock(stateMu_);
    auto it = channels_.find(stream);
    if (it == channels_.end() || it->second.state == channelState::closed) return;
    channel& c = it->second;
    (incoming ? c.incomingReset : c.outgoingReset) = true;
    // The other side closed the channel: close our direction too, as the closing procedure asks.
    if (c.state == channelState::open) {
      c.state = channelState::closing;
      pendingResets_.insert(stream);
    }
    if (!c.incomingReset || !c.outgoingReset) return;
    c.state = channelState::closed;
    closedPending_.push_back(stream);
  }
}

void sctpCore::ended() {
  connected_ = false;
  if (!ended_.exchange(true) && gate_.working() && ev_.onClosed) ev_.onClosed();
}

void sctpCore::shutdown() {
  callbackGate::pass p(gate_, callbackGate::kind::work);
  if (p) usrsctp_shutdown(sock_, SHUT_RDWR);
}

void sctpCore::close() {
  std::lock_guard lock(closeMu_);
  if (closed_) return;
  closed_ = true;
  gate_.stopWork();
  if (sock_) {
    usrsctp_close(sock_);  // sends the ABORT through output, which stays open until here
    sock_ = nullptr;
  }
  gate_.stopOutput();
  if (id_) usrsctpUnregister(id_);
}

}  // namespace host::webrtc
