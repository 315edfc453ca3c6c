/*
 * Checks the exchange that asks a STUN server which address it sees us at. makeSrflxRequest gives
 * a datagram and its transaction, answer() builds a server's reply to it, and srflxAnswer must
 * return the mapped address or nothing. The transaction ties the three together, and no socket is
 * involved.
 */
#include <gtest/gtest.h>

#include <string>

#include "webrtc/ice/srflx_request.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {
namespace {

// A STUN server's answer to req, built from the same STUN code.
std::string answer(const srflxRequest& req, stunClass cls, const netAddress& mapped, bool fingerprint = true) {
  stunMessage m;
  m.cls = cls;
  m.transaction = req.transaction;
  m.add(stunAttr::software, "a server");
  // The transaction is needed here as well as in the header: STUN masks an IPv6 address with the
  // magic cookie and the transaction ID.
  m.add(stunAttr::xorMappedAddress, xorAddressValue(mapped, req.transaction));
  return buildStun(m, std::nullopt, fingerprint);
}

TEST(SrflxRequest, RequestIsABareBindingWithAFreshTransaction) {
  auto a = makeSrflxRequest();
  auto b = makeSrflxRequest();
  EXPECT_NE(a.transaction, b.transaction);
  auto m = parseStun(a.datagram);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cls, stunClass::request);
  EXPECT_EQ(m->method, stunBinding);
  EXPECT_EQ(m->transaction, a.transaction);
  // A plain STUN server shares no credentials with us, so the request carries none.
  EXPECT_FALSE(m->has(stunAttr::username));
  EXPECT_FALSE(m->has(stunAttr::messageIntegrity));
  EXPECT_TRUE(stunFingerprintOk(a.datagram, *m));
}

TEST(SrflxRequest, OnlyAMatchingSuccessGivesTheMappedAddress) {
  auto req = makeSrflxRequest();
  auto mapped = *netAddress::parse("203.0.113.9", 61234);
  auto mapped6 = *netAddress::parse("2001:db8::77", 61235);
  EXPECT_EQ(srflxAnswer(req, answer(req, stunClass::success, mapped)), mapped);
  EXPECT_EQ(srflxAnswer(req, answer(req, stunClass::success, mapped6)), mapped6);
  EXPECT_EQ(srflxAnswer(req, answer(req, stunClass::success, mapped, false)), mapped);  // fingerprint optional

  auto other = makeSrflxRequest();
  std::string corrupted = answer(req, stunClass::success, mapped);
  // The fingerprint is the last attribute, so flipping a bit in the last byte damages the checksum
  // and leaves the rest well-formed.
  corrupted[corrupted.size() - 1] ^= 1;
  struct Case {
    const char* name;
    std::string datagram;
  };
  // In the first case the IPv4 address would still decode correctly, since it is masked with the
  // cookie alone; comparing transactions is what must refuse it.
  const Case refused[] = {
      {"another transaction", answer(other, stunClass::success, mapped)},
      {"an error answer", answer(req, stunClass::error, mapped)},
      {"the request itself", req.datagram},
      {"a wrong fingerprint", corrupted},
      {"no address", buildStun([&] {
         // Right class, transaction and fingerprint, so the absent address is the sole reason to
         // refuse.
         stunMessage m;
         m.cls = stunClass::success;
         m.transaction = req.transaction;
         return m;
       }(), std::nullopt, true)},
      {"not STUN", std::string(40, 'x')},
  };
  for (const auto& c : refused) EXPECT_FALSE(srflxAnswer(req, c.datagram)) << c.name;
}

}  // namespace
}  // namespace host::webrtc
