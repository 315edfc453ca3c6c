// What two relays sharing one database must not both do, and what both backends must store alike.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store_backend.h"

namespace relay {
namespace {

using StoreRaceTest = test::StoreBackendTest;
RELAY_ON_BOTH_BACKENDS(StoreRaceTest);

// Runs both at once, each on its own thread, released together.
template <class A, class B>
void together(A a, B b) {
  std::atomic<int> ready{0};
  auto gate = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  std::thread first([&] { gate(); a(); });
  std::thread second([&] { gate(); b(); });
  first.join();
  second.join();
}

TEST_P(StoreRaceTest, TwoRelaysTakingOneCodeAtOnceGiveItToOne) {
  auto other = another();
  ASSERT_TRUE(other);
  auto h = store->addHost("pc").value;
  for (int round = 0; round < 20; ++round) {
    auto code = store->newPairCode({"", h.hostId, "view", 1, false}, 0, 600000);
    ASSERT_TRUE(code.ok()) << code.err.text();
    Found<PairCode> a, b;
    together([&] { a = store->takePairCode(code.value, 1, false); },
             [&] { b = other->takePairCode(code.value, 1, false); });
    ASSERT_TRUE(a.ok()) << a.err.text();
    ASSERT_TRUE(b.ok()) << b.err.text();
    EXPECT_NE(bool(a), bool(b)) << "round " << round << ": exactly one relay takes the code";
  }
}

TEST_P(StoreRaceTest, TwoRequestsForOneDevicesOwnerPhoneMakeOnePhone) {
  auto other = another();
  ASSERT_TRUE(other);
  auto h = store->addHost("pc").value;
  ASSERT_FALSE(store->addAccount("amy", "pw"));
  ASSERT_TRUE(store->setOwner(h.hostId, "amy").ok());
  for (int round = 0; round < 10; ++round) {
    const std::string device = "d" + std::to_string(round);
    Result<std::pair<Phone, bool>> a, b;
    together([&] { a = store->ownerPhoneOrAdd(h.hostId, {"a" + device, "n", "owner", "amy", device, 1, 0}); },
             [&] { b = other->ownerPhoneOrAdd(h.hostId, {"b" + device, "n", "owner", "amy", device, 1, 0}); });
    ASSERT_TRUE(a.ok()) << a.err.text();
    ASSERT_TRUE(b.ok()) << b.err.text();
    EXPECT_NE(a.value.second, b.value.second) << device << ": one made it, the other found it";
    EXPECT_EQ(a.value.first.token, b.value.first.token) << device;
  }
  EXPECT_EQ(store->phones(h.hostId).value.size(), 10u);
}

TEST_P(StoreRaceTest, MillisecondTimesPastThirtyTwoBitsAndQuotedQuestionMarksSurvive) {
  auto h = store->addHost("pc").value;
  const std::int64_t year2100 = 4102444800000;
  ASSERT_FALSE(store->addPhone(h.hostId, {"t", "it's?", "view", "", "", year2100, year2100 + 1}));
  auto phone = store->findPhone("t");
  ASSERT_TRUE(phone) << phone.err.text();
  EXPECT_EQ(phone->second.added, year2100);
  EXPECT_EQ(phone->second.exp, year2100 + 1);
  EXPECT_EQ(phone->second.name, "it's?");
  EXPECT_EQ(*store->nextExpiry(year2100), year2100 + 1);
  // A "?" inside a literal is text, not a parameter.
  auto rows = store->db().query("SELECT '?''?', ?, 'a?' || ?", {std::int64_t{7}, std::string("b")});
  ASSERT_TRUE(rows.ok()) << rows.err.text();
  EXPECT_EQ(sqlText(rows.value.at(0).at(0)), "?'?");
  EXPECT_EQ(sqlText(rows.value.at(0).at(2)), "a?b");
  EXPECT_FALSE(store->nextExpiry(year2100 + 2)) << "no expiry after the last";
}

TEST_P(StoreRaceTest, AFailedTransactionLeavesNothingBehind) {
  auto h = store->addHost("pc").value;
  Error err = store->db().transaction([&]() -> Error {
    if (Error e = store->addPhone(h.hostId, {"kept?", "n", "view", "", "", 1, 0})) return e;
    return store->addPhone(h.hostId, {"bad", "n", "admin", "", "", 1, 0});  // refused by the role check
  });
  EXPECT_TRUE(err);
  EXPECT_TRUE(store->phones(h.hostId).value.empty());
  // The connection is fit for the next request.
  EXPECT_FALSE(store->addPhone(h.hostId, {"next", "n", "view", "", "", 1, 0}));
  EXPECT_EQ(store->phones(h.hostId).value.size(), 1u);
}

}  // namespace
}  // namespace relay
