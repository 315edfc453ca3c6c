/*
 * Runs one DTLS handshake and then its application data as a state machine that moves only inside
 * the caller's calls. onDatagram lends mbedTLS one datagram through inbox, tick lets its timer
 * expire, and both end in advance, which continues the handshake or drains decrypted data to
 * onData. During the handshake mbedTLS calls back into verifyPeer and keepSecrets; finishHandshake
 * then checks what they recorded before it derives the SRTP keys and reports connected. The
 * timer's time must be set before advance runs, because mbedTLS reads it there. The first failure
 * is kept, and failed and closed are final.
 */
#include "webrtc/dtls/dtls_transport.h"

#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "webrtc/dtls/dtls_fingerprint.h"
#include "webrtc/dtls/mbed_error.h"
#include "webrtc/dtls/mbed_random.h"

namespace host::webrtc {
namespace {

// What browsers offer with an ECDSA certificate.
const int cipherSuites[] = {
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA,
    0,
};
const mbedtls_ssl_srtp_profile srtpProfiles[] = {MBEDTLS_TLS_SRTP_AES128_CM_HMAC_SHA1_80, MBEDTLS_TLS_SRTP_UNSET};

// Our handshake flights are cut to fit a path MTU with room for tunnels' headers.
constexpr std::uint16_t recordMtu = 1200;

constexpr const char* wrongCertificate = "DTLS: the peer's certificate is not the one its SDP names";

}  // namespace

// mbedTLS keeps raw pointers to this object and to its conf, timer, random and key, so it must
// stay at one address; the owning unique_ptr gives it that.
struct dtlsTransport::impl {
  dtlsTransport& owner;
  role side;
  std::shared_ptr<const dtlsIdentity> identity;
  std::string remoteFingerprint;
  std::function<void(std::string_view)> sendDatagram;

  std::unique_ptr<mbedRandom> random;
  // Each transport parses its own copy of the key: mbedTLS caches per-key tables while signing, so one parsed
  // key shared between connections on different threads would race.
  mbedtls_x509_crt certificate;
  mbedtls_pk_context key;
  mbedtls_ssl_config conf;
  mbedtls_ssl_context ssl;
  dtlsTimer timer;

  std::optional<std::string_view> inbox;  // the datagram mbedTLS may read now
  state st = state::handshaking;
  bool started = false;
  bool closeSent = false;
  rtcClock::time_point deadline = rtcClock::time_point::max();
  bool peerMatched = false;
  bool haveSecrets = false;
  dtlsExportSecrets secrets;
  std::optional<srtpKeyMaterial> keys;
  Error err;
  // Holds the largest plaintext mbedTLS accepts in one record, so a message reaches onData whole.
  std::vector<unsigned char> readBuffer = std::vector<unsigned char>(MBEDTLS_SSL_IN_CONTENT_LEN);

  impl(dtlsTransport& o, role r, std::shared_ptr<const dtlsIdentity> id, std::string fingerprint,
       std::function<void(std::string_view)> send)
      : owner(o), side(r), identity(std::move(id)), remoteFingerprint(std::move(fingerprint)),
        sendDatagram(std::move(send)) {
    // All four are initialised before setUp can return early, since the destructor frees them
    // however far it got.
    mbedtls_x509_crt_init(&certificate);
    mbedtls_pk_init(&key);
    mbedtls_ssl_config_init(&conf);
    mbedtls_ssl_init(&ssl);
    if (Error e = setUp()) fail(e);
  }
  ~impl() {
    // Users go before what they point to: ssl refers to conf, and conf to the key, the certificate
    // and random, which is a member and outlives this body.
    mbedtls_ssl_free(&ssl);
    mbedtls_ssl_config_free(&conf);
    mbedtls_pk_free(&key);
    mbedtls_x509_crt_free(&certificate);
    mbedtls_platform_zeroize(&secrets, sizeof secrets);
  }

  Error setUp() {
    if (!identity) return Error("DTLS: no identity");
    auto made = mbedRandom::create();
    if (made.err) return made.err;
    random = std::move(made.value);
    const auto* der = reinterpret_cast<const unsigned char*>(identity->certificateDer.data());
    int rc = mbedtls_x509_crt_parse_der(&certificate, der, identity->certificateDer.size());
    if (rc != 0) return mbedError("DTLS certificate", rc);
    const auto* keyDer = reinterpret_cast<const unsigned char*>(identity->privateKeyDer.data());
    rc = mbedtls_pk_parse_key(&key, keyDer, identity->privateKeyDer.size(), nullptr, 0);
    if (rc != 0) return mbedError("DTLS key", rc);

    rc = mbedtls_ssl_config_defaults(&conf, side == role::client ? MBEDTLS_SSL_IS_CLIENT : MBEDTLS_SSL_IS_SERVER,
                                     MBEDTLS_SSL_TRANSPORT_DATAGRAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (rc != 0) return mbedError("DTLS configuration", rc);
    mbedtls_ssl_conf_rng(&conf, mbedRandom::generate, random.get());
    mbedtls_ssl_conf_min_version(&conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_ciphersuites(&conf, cipherSuites);
    // Self-signed on both ends: any chain passes mbedTLS's check, and verifyPeer holds it to the fingerprint.
    // OPTIONAL because REQUIRED insists on a CA list; finishHandshake refuses a peer that sent no certificate.
    mbedtls_ssl_conf_authmode(&conf, MBEDTLS_SSL_VERIFY_OPTIONAL);
    mbedtls_ssl_conf_verify(&conf, verifyPeer, this);
    rc = mbedtls_ssl_conf_own_cert(&conf, &certificate, &key);
    if (rc != 0) return mbedError("DTLS own certificate", rc);
    rc = mbedtls_ssl_conf_dtls_srtp_protection_profiles(&conf, srtpProfiles);
    if (rc != 0) return mbedError("DTLS use_srtp", rc);
    mbedtls_ssl_conf_export_keys_ext_cb(&conf, keepSecrets, this);
    // 1, 2, 4, 8 s between retransmissions: the last one runs out with the handshake limit.
    mbedtls_ssl_conf_handshake_timeout(&conf, 1000, 8000);
    if (side == role::server) {
      // ICE has already shown the peer answers at its address; a cookie round trip adds nothing.
      mbedtls_ssl_conf_dtls_cookies(&conf, nullptr, nullptr, nullptr);
      mbedtls_ssl_conf_cert_req_ca_list(&conf, MBEDTLS_SSL_CERT_REQ_CA_LIST_DISABLED);
    }
    rc = mbedtls_ssl_setup(&ssl, &conf);
    if (rc != 0) return mbedError("DTLS setup", rc);
    mbedtls_ssl_set_bio(&ssl, this, sendRecord, receiveRecord, nullptr);
    mbedtls_ssl_set_timer_cb(&ssl, &timer, dtlsTimer::set, dtlsTimer::get);
    mbedtls_ssl_set_mtu(&ssl, recordMtu);
    return {};
  }

  static int sendRecord(void* self, const unsigned char* data, std::size_t n) {
    auto* t = static_cast<impl*>(self);
    if (t->sendDatagram) t->sendDatagram(std::string_view(reinterpret_cast<const char*>(data), n));
    return static_cast<int>(n);
  }
  static int receiveRecord(void* self, unsigned char* out, std::size_t room) {
    auto* t = static_cast<impl*>(self);
    if (!t->inbox) return MBEDTLS_ERR_SSL_WANT_READ;
    std::string_view d = *t->inbox;
    // Taken before the size check so that a datagram is offered once, even one too large; the next
    // read then gets WANT_READ and mbedTLS returns to advance.
    t->inbox.reset();
    if (d.size() > room) return MBEDTLS_ERR_SSL_WANT_READ;  // larger than any record mbedTLS takes: dropped
    std::memcpy(out, d.data(), d.size());
    return static_cast<int>(d.size());
  }
  static int verifyPeer(void* self, mbedtls_x509_crt* crt, int depth, std::uint32_t* flags) {
    auto* t = static_cast<impl*>(self);
    *flags = 0;
    // Certificates above the leaf pass without a look: depth 0 is the peer's own, and the
    // fingerprint names only that one.
    if (depth != 0) return 0;
    std::string_view der(reinterpret_cast<const char*>(crt->raw.p), crt->raw.len);
    if (!sameFingerprint(sha256Fingerprint(der), t->remoteFingerprint)) return MBEDTLS_ERR_SSL_PEER_VERIFY_FAILED;
    t->peerMatched = true;
    return 0;
  }
  // Called when the session keys are derived, before the handshake is complete, so it only copies
  // what exportSrtpKeys will need: the 48-byte master secret, then the client random at 0..31 and
  // the server random at 32..63, the order the exporter's seed requires.
  static int keepSecrets(void* self, const unsigned char* master, const unsigned char*, std::size_t, std::size_t,
                         std::size_t, const unsigned char clientRandom[32], const unsigned char serverRandom[32],
                         mbedtls_tls_prf_types prf) {
    auto* t = static_cast<impl*>(self);
    std::copy_n(master, t->secrets.masterSecret.size(), t->secrets.masterSecret.begin());
    std::copy_n(clientRandom, 32, t->secrets.randoms.begin());
    std::copy_n(serverRandom, 32, t->secrets.randoms.begin() + 32);
    t->secrets.prfType = prf;
    t->haveSecrets = true;
    return 0;
  }

  // Only the first failure counts, and none after closing. Dropping keys makes srtpKeys empty
  // again if a read fails once connected.
  void fail(Error e) {
    if (st == state::failed || st == state::closed) return;
    st = state::failed;
    err = std::move(e);
    keys.reset();
  }
  // For faults found after mbedTLS considers the handshake done and sends no alert of its own. A
  // failed send is ignored, since the connection ends either way.
  void refuse(Error e, unsigned char alert) {
    mbedtls_ssl_send_alert_message(&ssl, MBEDTLS_SSL_ALERT_LEVEL_FATAL, alert);
    fail(std::move(e));
  }

  // Each check must pass before keys and connected are set, so a caller that sees connected can
  // rely on srtpKeys. peerMatched is tested here because verifyPeer is not called at all for a
  // peer without a certificate.
  void finishHandshake() {
    if (!peerMatched) {
      return refuse(Error(mbedtls_ssl_get_peer_cert(&ssl) ? wrongCertificate : "DTLS: the peer sent no certificate"),
                    MBEDTLS_SSL_ALERT_MSG_BAD_CERT);
    }
    mbedtls_dtls_srtp_info srtp;
    mbedtls_ssl_get_dtls_srtp_negotiation_result(&ssl, &srtp);
    if (srtp.chosen_dtls_srtp_profile != MBEDTLS_TLS_SRTP_AES128_CM_HMAC_SHA1_80) {
      return refuse(Error("DTLS: the peer agreed to no SRTP profile"), MBEDTLS_SSL_ALERT_MSG_HANDSHAKE_FAILURE);
    }
    if (!haveSecrets) return refuse(Error("DTLS: no master secret to export"), MBEDTLS_SSL_ALERT_MSG_INTERNAL_ERROR);
    auto exported = exportSrtpKeys(secrets, side == role::client);
    if (exported.err) return refuse(exported.err, MBEDTLS_SSL_ALERT_MSG_INTERNAL_ERROR);
    keys = std::move(exported.value);
    // The MTU was for our handshake flights; application data is SCTP packets that SCTP has already sized
    // for the path, and mbedTLS would refuse any that, with the record's overhead, pass it.
    mbedtls_ssl_set_mtu(&ssl, 0);
    st = state::connected;
  }

  // Falls from the handshake into the read loop, because the datagram that completes the handshake
  // can also carry application records. The loop reads until mbedTLS wants more input, as one
  // datagram may hold several records.
  void advance() {
    if (st == state::handshaking) {
      int rc = mbedtls_ssl_handshake(&ssl);
      if (rc == 0) {
        finishHandshake();
      } else if (rc != MBEDTLS_ERR_SSL_WANT_READ && rc != MBEDTLS_ERR_SSL_WANT_WRITE) {
        // mbedTLS reads the first ClientHello outside its record layer and fails on any stray datagram
        // there; before we have answered, such a failure only means the datagram was not a ClientHello.
        if (side == role::server && ssl.state <= MBEDTLS_SSL_CLIENT_HELLO && rc != MBEDTLS_ERR_SSL_TIMEOUT &&
            mbedtls_ssl_session_reset(&ssl) == 0) {
          // st and deadline are untouched, so the next datagram gets a fresh start but no extra
          // time. Once a ClientHello is accepted ssl.state moves on and errors are final.
          return;
        }
        if (rc == MBEDTLS_ERR_SSL_PEER_VERIFY_FAILED) return fail(Error(wrongCertificate));
        return fail(mbedError("DTLS handshake", rc));
      }
    }
    while (st == state::connected) {
      int rc = mbedtls_ssl_read(&ssl, readBuffer.data(), readBuffer.size());
      if (rc > 0) {
        // onData may call close(): st is read again before the next pass, which then ends the
        // loop.
        if (owner.onData) owner.onData(std::string_view(reinterpret_cast<const char*>(readBuffer.data()), rc));
      } else if (rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        closeOnce();
      } else if (rc == 0 || rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE ||
                 rc == MBEDTLS_ERR_SSL_TIMEOUT) {
        // Nothing more in this datagram; a timeout here only ends the wait for a resent last flight.
        return;
      } else {
        return fail(mbedError("DTLS read", rc));
      }
    }
  }

  // A close_notify goes out only from connected; closing in mid-handshake just sets closed, and a
  // failed transport stays failed, so its state still agrees with failure().
  void closeOnce() {
    if (closeSent) return;
    closeSent = true;
    if (st == state::connected) mbedtls_ssl_close_notify(&ssl);
    if (st != state::failed) st = state::closed;
  }
};

dtlsTransport::dtlsTransport(role r, std::shared_ptr<const dtlsIdentity> id, std::string remoteFingerprint,
                             std::function<void(std::string_view)> sendDatagram)
    : impl_(std::make_unique<impl>(*this, r, std::move(id), std::move(remoteFingerprint), std::move(sendDatagram))) {}

dtlsTransport::~dtlsTransport() = default;

// The limit runs from the first call only: started at 100 s, the handshake must be done before 115
// s. The client's first flight goes out from within advance; a server finds no datagram and waits.
void dtlsTransport::start(rtcClock::time_point now) {
  if (impl_->started) return;
  impl_->started = true;
  impl_->timer.setNow(now);
  impl_->deadline = now + handshakeLimit;
  impl_->advance();
}

void dtlsTransport::onDatagram(std::string_view record, rtcClock::time_point now) {
  if (!impl_->started) start(now);
  impl_->timer.setNow(now);
  if (record.empty() || (impl_->st != state::handshaking && impl_->st != state::connected)) return;
  impl_->inbox = record;
  impl_->advance();
  // inbox is a view of the caller's memory, so an unread datagram must not stay behind after this
  // call.
  impl_->inbox.reset();
}

void dtlsTransport::tick(rtcClock::time_point now) {
  if (!impl_->started) return;
  impl_->timer.setNow(now);
  // Tested before advance so that a late tick fails the handshake instead of sending one more
  // flight. No alert is sent.
  if (impl_->st == state::handshaking && now >= impl_->deadline) {
    impl_->fail(Error("DTLS handshake: not done within 15 s"));
    return;
  }
  impl_->advance();
}

rtcClock::time_point dtlsTransport::nextTimeout() const {
  switch (impl_->st) {
    case state::handshaking:
      // The earlier of the two: started at 100 s with a 1 s retransmission delay, the answer is
      // 101 s, not 115 s.
      return impl_->started ? std::min(impl_->deadline, impl_->timer.expiry()) : rtcClock::time_point::max();
    case state::connected:
      return impl_->timer.expiry();
    default:
      return rtcClock::time_point::max();
  }
}

dtlsTransport::state dtlsTransport::current() const { return impl_->st; }

std::optional<srtpKeyMaterial> dtlsTransport::srtpKeys() const { return impl_->keys; }

Error dtlsTransport::send(std::string_view appData) {
  if (impl_->st != state::connected) return Error("DTLS: not connected");
  int rc = mbedtls_ssl_write(&impl_->ssl, reinterpret_cast<const unsigned char*>(appData.data()), appData.size());
  if (rc < 0) return mbedError("DTLS write", rc);
  // A short write is an error, because the rest would have to go out as a separate record and the
  // peer would see two messages.
  if (static_cast<std::size_t>(rc) != appData.size()) return Error("DTLS write: the message does not fit a record");
  return {};
}

void dtlsTransport::close() { impl_->closeOnce(); }

Error dtlsTransport::failure() const { return impl_->err; }

}  // namespace host::webrtc
