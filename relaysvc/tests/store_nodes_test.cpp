// The nodes' leases and the hosts' claims in the database.
#include <gtest/gtest.h>

#include "store_backend.h"

namespace relay::test {
namespace {

struct StoreNodesTest : StoreBackendTest {
  std::string host1, host2;
  const NodeRef a{"a", "http://127.0.0.1:1"}, b{"b", "http://127.0.0.1:2"};
  // Past 2^31 ms, as every wall-clock time is: a 32-bit column would not hold it.
  static constexpr std::int64_t now = 1767225600000;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StoreBackendTest::SetUp());
    host1 = store->addHost("one").value.hostId;
    host2 = store->addHost("two").value.hostId;
  }
};

TEST_P(StoreNodesTest, AClaimNamesTheFormerLiveHolderAndTheNewOneStands) {
  ASSERT_FALSE(store->renewNode(a, now + 30000));
  ASSERT_FALSE(store->renewNode(b, now + 30000));
  auto first = store->claimHost(host1, "a", now + 30000, now);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.value) << "nobody held it";
  ASSERT_FALSE(store->setClaimQuickUrl(host1, "a", "https://q.example"));
  EXPECT_FALSE(store->claimHost(host1, "a", now + 30000, now).value) << "a claim of its own is no other holder";

  auto second = store->claimHost(host1, "b", now + 30000, now);
  ASSERT_TRUE(second.ok() && second.value);
  EXPECT_EQ(second.value->nodeId, "a");
  EXPECT_EQ(second.value->url, a.url);
  auto held = store->hostClaim(host1, now);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->nodeId, "b");
  EXPECT_EQ(held->url, b.url);
  EXPECT_EQ(held->quickUrl, "") << "a new control socket has sent no quick URL yet";

  // a letting its socket go later leaves b's claim.
  ASSERT_FALSE(store->releaseHost(host1, "a"));
  ASSERT_FALSE(store->setClaimQuickUrl(host1, "a", "https://stale.example"));
  ASSERT_TRUE(store->hostClaim(host1, now));
  EXPECT_EQ(store->hostClaim(host1, now)->quickUrl, "");
  ASSERT_FALSE(store->releaseHost(host1, "b"));
  EXPECT_FALSE(store->hostClaim(host1, now));
}

TEST_P(StoreNodesTest, ClaimsLastAsLongAsTheirNodesLease) {
  ASSERT_FALSE(store->renewNode(a, now + 30000));
  ASSERT_FALSE(store->renewNode(b, now + 30000));
  ASSERT_TRUE(store->claimHost(host1, "a", now + 30000, now).ok());
  ASSERT_TRUE(store->claimHost(host2, "b", now + 30000, now).ok());
  struct Case {
    const char* what;
    std::int64_t at;
    bool host1Held, host2Held;
    size_t liveNodes;
  } cases[] = {
      {"within both leases", now + 30000, true, true, 2},
      {"past them", now + 30001, false, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store->hostClaim(host1, c.at).has_value(), c.host1Held) << c.what;
    EXPECT_EQ(store->hostClaim(host2, c.at).has_value(), c.host2Held) << c.what;
    EXPECT_EQ(store->liveNodes(c.at).size(), c.liveNodes) << c.what;
  }
  // a renews, b does not: a's claims go on, b's lapse, and a lapsed holder is no former holder to tell.
  ASSERT_FALSE(store->renewNode(a, now + 60000));
  EXPECT_TRUE(store->hostClaim(host1, now + 50000));
  EXPECT_FALSE(store->hostClaim(host2, now + 50000));
  EXPECT_FALSE(store->liveNode("b", now + 50000));
  ASSERT_TRUE(store->liveNode("a", now + 50000));
  EXPECT_FALSE(store->claimHost(host2, "a", now + 60000, now + 50000).value);
}

TEST_P(StoreNodesTest, ANodeStartingAgainForgetsWhatItsEarlierRunClaimed) {
  ASSERT_FALSE(store->renewNode(a, now + 30000));
  ASSERT_TRUE(store->claimHost(host1, "a", now + 30000, now).ok());
  ASSERT_TRUE(store->claimHost(host2, "b", now + 30000, now).ok());
  ASSERT_FALSE(store->renewNode(b, now + 30000));
  ASSERT_FALSE(store->forgetClaims("a"));
  EXPECT_FALSE(store->hostClaim(host1, now));
  EXPECT_TRUE(store->hostClaim(host2, now));
}

RELAY_ON_BOTH_BACKENDS(StoreNodesTest);

}  // namespace
}  // namespace relay::test
