#include "webrtc/dtls/dtls_identity.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_crt.h>

#include <cstdio>

#include "base/log.h"
#include "webrtc/dtls/dtls_fingerprint.h"
#include "webrtc/dtls/mbed_error.h"
#include "webrtc/dtls/mbed_random.h"

namespace host::webrtc {
namespace {

// "YYYYMMDDhhmmss" in UTC, the form mbedtls_x509write_crt_set_validity takes.
std::string x509Time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{floor<seconds>(t - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return text;
}

struct pkHolder {
  mbedtls_pk_context pk;
  pkHolder() { mbedtls_pk_init(&pk); }
  ~pkHolder() { mbedtls_pk_free(&pk); }
};
struct certWriter {
  mbedtls_x509write_cert crt;
  mbedtls_mpi serial;
  certWriter() {
    mbedtls_x509write_crt_init(&crt);
    mbedtls_mpi_init(&serial);
  }
  ~certWriter() {
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&crt);
  }
};

}  // namespace

Result<std::shared_ptr<const dtlsIdentity>> makeDtlsIdentity(std::string_view commonName,
                                                              std::chrono::system_clock::time_point now) {
  using out = std::shared_ptr<const dtlsIdentity>;
  auto random = mbedRandom::create();
  if (random.err) return fail<out>(random.err);
  void* rng = random.value.get();

  pkHolder key;
  int rc = mbedtls_pk_setup(&key.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
  if (rc == 0) rc = mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key.pk), mbedRandom::generate, rng);
  if (rc != 0) return fail<out>(mbedError("making the DTLS key", rc));

  certWriter w;
  std::string name = "CN=" + std::string(commonName);
  unsigned char serial[8];
  rc = mbedRandom::generate(rng, serial, sizeof serial);
  serial[0] &= 0x7f;  // a positive serial number
  if (rc == 0) rc = mbedtls_mpi_read_binary(&w.serial, serial, sizeof serial);
  mbedtls_x509write_crt_set_version(&w.crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(&w.crt, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(&w.crt, &key.pk);
  mbedtls_x509write_crt_set_issuer_key(&w.crt, &key.pk);
  if (rc == 0) rc = mbedtls_x509write_crt_set_serial(&w.crt, &w.serial);
  if (rc == 0) rc = mbedtls_x509write_crt_set_subject_name(&w.crt, name.c_str());
  if (rc == 0) rc = mbedtls_x509write_crt_set_issuer_name(&w.crt, name.c_str());
  std::string from = x509Time(now - std::chrono::hours(24));
  std::string until = x509Time(now + std::chrono::hours(24 * 30));
  if (rc == 0) rc = mbedtls_x509write_crt_set_validity(&w.crt, from.c_str(), until.c_str());
  if (rc != 0) return fail<out>(mbedError("describing the DTLS certificate", rc));

  // Both writers fill the end of the buffer and return the length.
  unsigned char buf[2048];
  int certLen = mbedtls_x509write_crt_der(&w.crt, buf, sizeof buf, mbedRandom::generate, rng);
  if (certLen < 0) return fail<out>(mbedError("signing the DTLS certificate", certLen));
  auto id = std::make_shared<dtlsIdentity>();
  id->certificateDer.assign(reinterpret_cast<const char*>(buf + sizeof buf - certLen), certLen);
  int keyLen = mbedtls_pk_write_key_der(&key.pk, buf, sizeof buf);
  if (keyLen < 0) return fail<out>(mbedError("writing the DTLS key", keyLen));
  id->privateKeyDer.assign(reinterpret_cast<const char*>(buf + sizeof buf - keyLen), keyLen);
  mbedtls_platform_zeroize(buf, sizeof buf);
  id->fingerprint = sha256Fingerprint(id->certificateDer);
  return {std::move(id), {}};
}

std::shared_ptr<const dtlsIdentity> processDtlsIdentity() {
  static const std::shared_ptr<const dtlsIdentity> identity = [] {
    auto made = makeDtlsIdentity("corvane");
    if (made.err) logLine("webrtc: " + made.err.text());
    return made.value;
  }();
  return identity;
}

std::string dtlsFingerprint(const dtlsIdentity& id) { return sha256Fingerprint(id.certificateDer); }

}  // namespace host::webrtc
