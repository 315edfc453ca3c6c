/*
 * Runs one WebRTC connection to the phone. negotiate() does its work on the caller's thread, from
 * the offer to the answer, and then starts the peer thread, whose run() loop reads the sockets and
 * drives ICE, DTLS, SRTP and SCTP in turn. ICE yields a route, the first route starts DTLS, and
 * finished DTLS starts the video and the data channel. Other threads hand SCTP packets over
 * through sctpOut_ and wake the loop; sctpPtrMu_ guards the association, sctpMu_ the queue and the
 * channel number. close() shuts the event gate, joins the thread and then takes the layers down.
 */
#include "webrtc/peer/peer_connection.h"

#include <algorithm>
#include <system_error>

#include "platform/local_addresses.h"
#include "platform/system.h"
#include "webrtc/dtls/dtls_identity.h"
#include "webrtc/dtls/srtp_session.h"
#include "webrtc/peer/peer_address.h"
#include "webrtc/peer/peer_gather.h"
#include "webrtc/peer/peer_random.h"
#include "webrtc/rtp/rtcp.h"
#include "webrtc/sdp/sdp_answer.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {

namespace {

using namespace std::chrono_literals;

constexpr auto kReportEvery = 1s;
constexpr auto kIdleWake = 1s;
constexpr std::uint16_t kAnswerSctpPort = 5000;
// Bounds trusted_; pairs beyond it still get their ICE answers, but their DTLS and RTCP are
// dropped unless they are the current route.
constexpr std::size_t kMostTrusted = 64;
constexpr int kReadsPerRound = 256;

// STUN, DTLS and RTP share one socket and are told apart by the first byte: 0 to 3, 20 to 63 and
// 128 to 191 do not overlap.
bool isDtls(unsigned char first) { return first >= 20 && first <= 63; }
bool isRtp(unsigned char first) { return first >= 128 && first <= 191; }

// The answer's setup: we are the DTLS client unless the phone insists on being it.
std::string answerSetup(const std::string& offered) { return offered == "active" ? "passive" : "active"; }

}  // namespace

// What negotiate() builds before there is a connection; an early return destroys it, sockets
// included.
struct peerConnection::setup {
  sdpOffer offer;
  std::unique_ptr<net::udpSockets> sockets;
  std::unique_ptr<iceAgent> ice;
  videoSender::params video;
  bool dtlsClient = true;
};

rtcNegotiated peerConnection::negotiate(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events) {
  const auto start = rtcClock::now();
  auto parsed = parseOffer(offerSdp);
  if (!parsed.ok()) return {nullptr, "", parsed.err};
  setup s;
  s.offer = std::move(parsed.value);

  auto ufrag = randomIceText(8), pwd = randomIceText(24);
  auto ids = randomU64(), more = randomU64(), tie = randomU64();
  if (!ufrag.ok() || !pwd.ok() || !ids.ok() || !more.ok() || !tie.ok()) return {nullptr, "", Error("沒有亂數來源")};
  auto identity = processDtlsIdentity();
  if (!identity) return {nullptr, "", Error("無法產生 DTLS 憑證")};

  s.sockets = std::make_unique<net::udpSockets>();
  auto locals = gatherCandidates(*s.sockets, platform::localAddresses(), ice, start);
  if (!locals.ok()) return {nullptr, "", locals.err};

  iceCredentials local{ufrag.value, pwd.value}, remote{s.offer.iceUfrag, s.offer.icePwd};
  s.ice = std::make_unique<iceAgent>(local, remote, locals.value,
                                     iceTimes{ice.disconnectedAfter, ice.failedAfter, ice.keepAlive}, tie.value);
  for (const iceCandidate& c : s.offer.candidates) s.ice->addRemote(c);

  s.video.payloadType = std::uint8_t(s.offer.h264Pt);
  // One 64-bit random number serves twice: its low 32 bits give the SSRC, bits 32 to 47 the first
  // sequence number.
  s.video.ssrc = std::uint32_t(ids.value) | 1;  // never 0
  s.video.firstSeq = std::uint16_t(ids.value >> 32);
  s.video.firstTimestamp = std::uint32_t(more.value);
  s.video.cname = ufrag.value;  // random and private to this connection
  // Must agree with the setup written into the answer below, or both ends would take the same DTLS
  // role; so both come from answerSetup().
  s.dtlsClient = answerSetup(s.offer.setup) == "active";

  sdpAnswerParams a;
  a.ice = local;
  a.fingerprint = dtlsFingerprint(*identity);
  a.setup = answerSetup(s.offer.setup);
  a.videoSsrc = s.video.ssrc;
  a.cname = s.video.cname;
  for (const iceLocal& l : locals.value) a.candidates.push_back(l.candidate);
  a.sessionId = more.value >> 1;  // SDP wants it to fit a signed 64-bit number
  std::string answer = buildAnswer(s.offer, a);

  std::unique_ptr<peerConnection> conn(new peerConnection(std::move(s), std::move(events)));
  try {
    // The thread uses a bare pointer. The object stays in place when the unique_ptr moves, and its
    // destructor joins the thread before the members go.
    conn->thread_ = std::thread([c = conn.get()] {
      platform::nameThisThread("rtc-peer");
      c->run();
    });
  } catch (const std::system_error& e) {
    // conn is destroyed on this return; close() then finds no thread to join and just takes the
    // rest down.
    return {nullptr, "", Error(std::string("無法啟動 WebRTC 執行緒: ") + e.what())};
  }
  return {std::move(conn), std::move(answer), Error()};
}

// video_ is built from *sockets_, so the class must declare sockets_ ahead of video_: members are
// initialized in order of declaration, not of this list.
peerConnection::peerConnection(setup s, rtcEvents events)
    : offer_(std::move(s.offer)),
      dtlsClient_(s.dtlsClient),
      sockets_(std::move(s.sockets)),
      ice_(std::move(s.ice)),
      video_(*sockets_, std::move(s.video)),
      gate_(std::move(events)) {}

peerConnection::~peerConnection() { close(); }

void peerConnection::writeSample(std::string_view annexB, std::chrono::nanoseconds duration) {
  video_.write(annexB, duration);
}

// Holds sctpPtrMu_ throughout, so close() cannot take the association away during the send.
// sctpMu_ is released before send(), because the callback that queues outgoing packets locks it
// too.
Error peerConnection::sendData(std::string_view data, bool binary) {
  std::lock_guard lock(sctpPtrMu_);
  std::optional<std::uint16_t> channel;
  {
    std::lock_guard q(sctpMu_);
    channel = channel_;
  }
  if (!sctp_ || !channel) return Error("資料通道還沒開啟");
  Error err = sctp_->send(*channel, data, binary);
  sockets_->wake();  // its packets wait for the peer thread's DTLS
  return err;
}

// Runs once: the destructor's call after an explicit close() does nothing, and a second caller
// waits for the first. It must not be called from the peer thread or from an event handler, since
// it joins the one and waits for the other.
void peerConnection::close() {
  std::call_once(closeOnce_, [this] {
    // Goes first, so "closed" is the last event the owner gets, whatever the thread still does
    // before it ends.
    gate_.shutWith("closed");
    stop_ = true;
    if (thread_.joinable()) {
      sockets_->wake();
      thread_.join();
    }
    // The thread is gone: what it owned is ours now.
    {
      // Taken out under the lock but closed without it. From here sendData() returns early and no
      // longer touches sockets_; the association itself is destroyed at the end of this block
      // because its callbacks use sockets_ as well.
      std::unique_ptr<sctpAssociation> sctp;
      {
        std::lock_guard lock(sctpPtrMu_);
        sctp = std::move(sctp_);
      }
      if (sctp) sctp->close();
    }
    flushSctp();  // its ABORT or SHUTDOWN, while DTLS can still carry it
    if (dtls_) dtls_->close();
    // video_ was built on the sockets, so it stops before they go.
    video_.stop();
    sockets_.reset();
  });
}

void peerConnection::run() {
  gate_.state("checking");
  std::string buf;
  net::udpEndpoint from;
  while (!stop_) {
    auto now = rtcClock::now();
    // A bounded number each round: a flood of datagrams must not starve the timers.
    for (int s = 0; s < sockets_->size(); ++s)
      for (int n = 0; n < kReadsPerRound && !stop_ && sockets_->receive(s, buf, from); ++n)
        onDatagram(s, fromUdp(from), buf, now);
    // Read again, as the datagrams may have taken a while and timers may have come due.
    now = rtcClock::now();
    // The order lets one round carry progress upwards: a tick can choose a route, the route starts
    // DTLS, finished DTLS starts SCTP, and its first packets leave in flushSctp().
    if (now >= ice_->nextTick()) sendIce(ice_->tick(now));
    afterIce(now);
    if (dtls_ && now >= dtls_->nextTimeout()) dtls_->tick(now);
    afterDtls(now);
    flushSctp();
    if (mediaStarted_ && now >= nextReport_) {
      nextReport_ = now + kReportEvery;
      if (auto sr = video_.senderReport(std::chrono::system_clock::now(), now)) video_.sendRtcp(*sr);
    }
    reportState();
    if (stop_) break;
    // sendData(), the SCTP callbacks and close() wake the sockets, so new work need not wait for
    // this deadline.
    sockets_->waitUntil(nextWake(rtcClock::now()));
  }
}

// The earliest timer wins, at most one second ahead: with an ICE tick due in 50 ms and a report in
// 400 ms, it is 50 ms.
rtcClock::time_point peerConnection::nextWake(rtcClock::time_point now) const {
  auto next = std::min(now + kIdleWake, ice_->nextTick());
  if (dtls_) next = std::min(next, dtls_->nextTimeout());
  if (mediaStarted_) next = std::min(next, nextReport_);
  return next;
}

void peerConnection::onDatagram(int socket, const netAddress& from, std::string& datagram, rtcClock::time_point now) {
  if (datagram.empty()) return;
  const auto first = static_cast<unsigned char>(datagram[0]);
  if (first <= 3) {
    if (looksLikeStun(datagram)) sendIce(ice_->onStun(socket, from, datagram, now));
    afterIce(now);
    return;
  }
  // DTLS and RTCP only from pairs that proved they hold the phone's credentials. The phone may send on another
  // of them than the one the agent chose (a browser nominating every pair): its DTLS shows where it listens.
  const bool onRoute = route_ && route_->socket == socket && route_->remote == from;
  if (!onRoute && !trusted(socket, from)) return;
  if (!onRoute && isDtls(first)) {
    // Moves route_ but not selected_. afterIce() compares the agent's choice with selected_, so an
    // unchanged choice does not undo this move, while a new one replaces it.
    route_ = iceAgent::route{socket, from};
    if (mediaStarted_) video_.setRoute(*route_);
  }
  if (isDtls(first)) {
    // Before the agent has chosen a route there is no dtls_, and the record is dropped.
    if (dtls_) dtls_->onDatagram(datagram, now);
    afterDtls(now);
  } else if (isRtp(first) && looksLikeRtcp(datagram)) {
    if (!video_.unprotectRtcp(datagram)) return;
    rtcpKeyRequests k = readKeyRequests(datagram, video_.ssrc());
    // Several requests in one datagram make one event.
    if (k.pli + k.fir > 0) gate_.keyRequest();
  }
}

void peerConnection::sendIce(const std::vector<iceOut>& out) {
  for (const iceOut& o : out) {
    sockets_->sendTo(o.socket, o.datagram, toUdp(o.to));
    // The agent answers with success only a check signed with our password, which only the phone has.
    if (trusted(o.socket, o.to) || trusted_.size() >= kMostTrusted) continue;
    // Checks our own outgoing datagrams: a success response among them marks its destination as
    // trusted on that socket.
    auto m = parseStun(o.datagram);
    if (m && m->cls == stunClass::success) trusted_.push_back({o.socket, o.to});
  }
}

bool peerConnection::trusted(int socket, const netAddress& from) const {
  return std::any_of(trusted_.begin(), trusted_.end(),
                     [&](const iceAgent::route& r) { return r.socket == socket && r.remote == from; });
}

void peerConnection::sendDtls(std::string_view record) {
  if (route_) sockets_->sendTo(route_->socket, record, toUdp(route_->remote));
}

// A route chosen or changed by the agent: DTLS starts on the first one, media follows every change.
void peerConnection::afterIce(rtcClock::time_point now) {
  auto selected = ice_->selected();
  if (!selected) return;
  // Called after ICE input and in each round, so an unchanged choice must end here.
  if (selected_ && selected_->socket == selected->socket && selected_->remote == selected->remote) return;
  selected_ = selected;
  route_ = selected;
  if (mediaStarted_) video_.setRoute(*route_);
  // A later route change keeps the DTLS session; it just sends elsewhere.
  if (dtls_) return;
  auto role = dtlsClient_ ? dtlsTransport::role::client : dtlsTransport::role::server;
  dtls_ = std::make_unique<dtlsTransport>(role, processDtlsIdentity(), offer_.fingerprint,
                                          [this](std::string_view record) { sendDtls(record); });
  dtls_->onData = [this](std::string_view packet) {
    std::lock_guard lock(sctpPtrMu_);
    if (sctp_) sctp_->onPacket(packet);
  };
  // Comes last, since records sent from here on need route_ and incoming data needs onData.
  dtls_->start(now);
}

// DTLS done: SRTP keys for the media, then the data channels' association.
void peerConnection::afterDtls(rtcClock::time_point now) {
  if (!dtls_ || mediaStarted_ || dtls_->current() != dtlsTransport::state::connected) return;
  // Set before the keys are checked, so this setup is tried once even if it fails; reportState()
  // then reports "failed" through mediaFailed_.
  mediaStarted_ = true;
  nextReport_ = now + kReportEvery;
  auto keys = dtls_->srtpKeys();
  auto srtp = keys ? srtpSession::create(*keys) : fail<std::unique_ptr<srtpSession>>(Error("no SRTP keys"));
  if (!srtp.ok()) {
    mediaFailed_ = true;  // a connection without its video is of no use to the phone
    return;
  }
  // route_ has a value here: dtls_ is created in afterIce(), after the route is set.
  video_.start(std::move(srtp.value), *route_);
  if (offer_.dataIndex < 0) return;
  sctpAssociation::events ev;
  ev.onMessage = [this](std::string_view data, bool) { gate_.data(data); };
  ev.onChannelOpen = [this](std::uint16_t stream, const std::string&) {
    std::lock_guard lock(sctpMu_);
    // The first channel opened is the one sendData() uses; messages from the others still reach
    // the owner.
    if (!channel_) channel_ = stream;
  };
  ev.onClosed = [this] {
    sctpClosed_ = true;
    if (sockets_) sockets_->wake();
  };
  // Our port is the answer's a=sctp-port, the phone's its offer's.
  auto started = sctpAssociation::start(kAnswerSctpPort, std::uint16_t(offer_.sctpPort), [this](std::string_view packet) {
    {
      // Queued rather than sent: a send can start on the caller's thread in sendData(), while DTLS
      // belongs to the peer thread.
      std::lock_guard lock(sctpMu_);
      sctpOut_.emplace_back(packet);
    }
    sockets_->wake();
  }, std::move(ev));
  // A failed start leaves sctp_ empty: the video goes on and sendData() returns its error.
  if (started.ok()) {
    std::lock_guard lock(sctpPtrMu_);
    sctp_ = std::move(started.value);
  }
}

void peerConnection::flushSctp() {
  std::vector<std::string> out;
  {
    std::lock_guard lock(sctpMu_);
    // Swapping keeps the lock short, so no thread waits on it during encryption. Packets taken
    // while DTLS is not connected are dropped.
    out.swap(sctpOut_);
  }
  if (!dtls_ || dtls_->current() != dtlsTransport::state::connected) return;
  for (const std::string& packet : out) dtls_->send(packet);
}

// The order of the tests is the rank of the states: closed beats failed, failed beats
// disconnected. remoteClosed_ stays set, so "closed" is final, while "disconnected" can turn back
// into "connected". With ICE up but DTLS still shaking hands nothing is reported and the previous
// state stands. Running this in each round costs the owner nothing, as the gate drops repeats.
void peerConnection::reportState() {
  const iceState ice = ice_->state();
  const auto dtls = dtls_ ? dtls_->current() : dtlsTransport::state::handshaking;
  if (dtls == dtlsTransport::state::closed || sctpClosed_) remoteClosed_ = true;
  if (remoteClosed_) {
    gate_.state("closed");
  } else if (ice == iceState::failed || dtls == dtlsTransport::state::failed || mediaFailed_) {
    gate_.state("failed");
  } else if (ice == iceState::disconnected) {
    gate_.state("disconnected");
  } else if (ice == iceState::connected && dtls == dtlsTransport::state::connected) {
    gate_.state("connected");
  }
}

}  // namespace host::webrtc
