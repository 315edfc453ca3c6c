/*
 * Checks the certificates and keys that DTLS identities are made of by reading them back with
 * mbedTLS, as a peer would. A certificate made for a fixed time has its dates, names, curve and
 * signature examined, and its private key matched to it. The identity the process shares is
 * checked against a fingerprint computed apart from the code under test, and must be one object
 * for all threads. The last test covers how two fingerprints are compared.
 */
#include <gtest/gtest.h>

#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <chrono>
#include <thread>
#include <vector>

#include "crypto/sha256.h"
#include "webrtc/dtls/dtls_fingerprint.h"
#include "webrtc/dtls/dtls_identity.h"

namespace host::webrtc {
namespace {

// The certificate as a peer reads it.
struct parsedCert {
  mbedtls_x509_crt crt;
  // The init comes first so that the destructor can free crt even when parsing fails. The result
  // is kept in rc, which a test must find to be 0 before it reads crt.
  explicit parsedCert(const std::string& der) {
    mbedtls_x509_crt_init(&crt);
    rc = mbedtls_x509_crt_parse_der(&crt, reinterpret_cast<const unsigned char*>(der.data()), der.size());
  }
  ~parsedCert() { mbedtls_x509_crt_free(&crt); }
  int rc;
};

TEST(DtlsIdentity, TheCertificateIsASelfSignedP256OneValidFromYesterdayFor30Days) {
  using namespace std::chrono;
  // 2027-03-10 12:34:56 UTC
  auto now = sys_days{year{2027} / 3 / 10} + hours(12) + minutes(34) + seconds(56);
  // The time is passed in, so the dates below are fixed: the start is one day before it, 9 March,
  // and the end is 30 days after it, 9 April.
  auto made = makeDtlsIdentity("corvane", now);
  ASSERT_FALSE(made.err) << made.err.text();
  parsedCert cert(made.value->certificateDer);
  ASSERT_EQ(cert.rc, 0);
  char subject[128];
  mbedtls_x509_dn_gets(subject, sizeof subject, &cert.crt.subject);
  EXPECT_STREQ(subject, "CN=corvane");
  char issuer[128];
  mbedtls_x509_dn_gets(issuer, sizeof issuer, &cert.crt.issuer);
  // Issuer and subject are the same name, as in any self-signed certificate.
  EXPECT_STREQ(issuer, "CN=corvane");
  EXPECT_EQ(cert.crt.valid_from.year, 2027);
  EXPECT_EQ(cert.crt.valid_from.mon, 3);
  EXPECT_EQ(cert.crt.valid_from.day, 9);
  EXPECT_EQ(cert.crt.valid_from.hour, 12);
  EXPECT_EQ(cert.crt.valid_to.mon, 4);
  EXPECT_EQ(cert.crt.valid_to.day, 9);
  // An ASSERT, because mbedtls_pk_ec on the next line is only valid for an elliptic curve key.
  ASSERT_TRUE(mbedtls_pk_can_do(&cert.crt.pk, MBEDTLS_PK_ECKEY));
  EXPECT_EQ(mbedtls_pk_ec(cert.crt.pk)->grp.id, MBEDTLS_ECP_DP_SECP256R1);
  EXPECT_EQ(cert.crt.sig_md, MBEDTLS_MD_SHA256);
  // Signed by its own key: it verifies with itself as the trusted root (the dates aside, being another day's).
  std::uint32_t flags = 0;
  mbedtls_x509_crt_verify(&cert.crt, &cert.crt, nullptr, nullptr, &flags, nullptr, nullptr);
  // The return value is not used, since the fixed dates may make it fail; the two date flags are
  // masked out and any other flag, such as a bad signature, still fails the test.
  EXPECT_EQ(flags & ~(MBEDTLS_X509_BADCERT_FUTURE | MBEDTLS_X509_BADCERT_EXPIRED), 0u) << flags;
  // The private key belongs to the certificate.
  mbedtls_pk_context key;
  mbedtls_pk_init(&key);
  const auto* der = reinterpret_cast<const unsigned char*>(made.value->privateKeyDer.data());
  ASSERT_EQ(mbedtls_pk_parse_key(&key, der, made.value->privateKeyDer.size(), nullptr, 0), 0);
  // Checks that the public key in the certificate and the parsed private key are two halves of one
  // pair.
  EXPECT_EQ(mbedtls_pk_check_pair(&cert.crt.pk, &key), 0);
  mbedtls_pk_free(&key);
}

TEST(DtlsIdentity, TheFingerprintIsTheSha256OfTheDerInUpperCaseHexPairs) {
  auto id = processDtlsIdentity();
  ASSERT_TRUE(id);
  // The host's other SHA-256 (OpenSSL or BCrypt), written out independently.
  auto digest = crypto::sha256(id->certificateDer);
  ASSERT_FALSE(digest.err);
  std::string expected;
  // Builds the text pair by pair, with a colon before every pair but the first: bytes AB and CD
  // give "AB", then "AB:CD". The buffer holds a colon, two digits and the terminating zero.
  for (auto b : digest.value) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02X", expected.empty() ? "" : ":", b);
    expected += pair;
  }
  EXPECT_EQ(dtlsFingerprint(*id), expected);
  EXPECT_EQ(id->fingerprint, expected);
  // Made now, it is valid now.
  parsedCert cert(id->certificateDer);
  ASSERT_EQ(cert.rc, 0);
  std::uint32_t flags = 0;
  // Here the dates count too, so no flag is masked out.
  EXPECT_EQ(mbedtls_x509_crt_verify(&cert.crt, &cert.crt, nullptr, nullptr, &flags, nullptr, nullptr), 0) << flags;
  // 32 bytes of three characters each, less the colon the first one lacks: 95.
  EXPECT_EQ(expected.size(), 32u * 3 - 1);
}

TEST(DtlsIdentity, TheProcessIdentityIsMadeOnceForAllThreads) {
  // Sized before the threads start, so each thread writes its own element and the references to
  // them stay valid without a lock.
  std::vector<std::shared_ptr<const dtlsIdentity>> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = processDtlsIdentity(); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  // Compares pointers, not contents: the threads must have been given the same object.
  for (const auto& s : seen) EXPECT_EQ(s.get(), seen[0].get());
  EXPECT_EQ(processDtlsIdentity().get(), seen[0].get());
  // A new identity is a new key.
  EXPECT_NE(makeDtlsIdentity("corvane").value->fingerprint, seen[0]->fingerprint);
}

TEST(DtlsFingerprint, Comparison) {
  struct compareCase {
    const char* a;
    const char* b;
    bool same;
  };
  // Colons and length count, letter case does not, and a matching beginning is not enough. Two
  // empty fingerprints do not match, so a missing one cannot pass for equal.
  const compareCase cases[] = {
      {"AB:CD:EF", "AB:CD:EF", true},
      {"AB:CD:EF", "ab:cd:ef", true},
      {"AB:CD:EF", "AB:CD:EE", false},
      {"AB:CD:EF", "AB:CD:EF:01", false},
      {"AB:CD:EF", "ABCDEF", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameFingerprint(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace host::webrtc
