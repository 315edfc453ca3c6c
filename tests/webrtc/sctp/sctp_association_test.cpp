/*
 * Runs two real associations against each other in one process, joined by the lanes of sctpPair,
 * and checks channels, messages, closing and what is left afterwards. Callbacks arrive on other
 * threads and are written to a sideLog, so the tests wait for a condition on the log and then lock
 * it to compare. In nearly all tests the order is the same: wait until both sides are connected,
 * open a channel from the phone, then send. A returned error converts to true, so ASSERT_FALSE
 * around a send means that it was accepted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resident_memory.h"
#include "sctp_pair.h"
#include "webrtc/sctp/usrsctp_api.h"
#include "webrtc/sctp/usrsctp_runtime.h"

namespace host::webrtc {
namespace {

using test::sctpPair;
using test::sideLog;
using message = sideLog::message;
using namespace std::chrono_literals;

// With seed 1, position 0 gives 0 and position 1 gives 132 >> 3 = 16. Zero bytes therefore occur,
// and data shifted by one place does not compare equal.
std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed) >> 3);
  return s;
}

// The messages of both directions, in the order sent.
const std::vector<message> kMessages = {
    {"hello", false},
    {std::string("\0\x01\xff bytes", 9), true},
    {"", false},
    {"", true},
    {"\xe6\xa1\x8c\xe9\x9d\xa2", false},
    {pattern(60 * 1024, 1), true},  // many partial deliveries, joined
    {pattern(60 * 1024, 2), false},
    {pattern(sctpAssociation::maxMessageSize, 3), true},  // the largest taken
    {"after", false},
};

class SctpAssociationTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the bodies can take the
  // connection as given. Each test gets a new pair.
  void SetUp() override { ASSERT_TRUE(pair_.waitConnected()); }
  sctpPair pair_;
};

TEST_F(SctpAssociationTest, PhoneOpensAChannelAndTheHostAcksWithItsLabel) {
  ASSERT_TRUE(pair_.openChannel(1, "desk"));
  ASSERT_TRUE(pair_.openChannel(3, "input"));
  // openChannel has already waited for the host's report and the phone's ACK, so the list can be
  // compared without a further wait.
  std::lock_guard lock(pair_.hostLog.mu);
  EXPECT_EQ(pair_.hostLog.opened, (std::vector<std::pair<std::uint16_t, std::string>>{{1, "desk"}, {3, "input"}}));
}

TEST_F(SctpAssociationTest, MessagesOfEveryKindArriveWholeBothWays) {
  ASSERT_TRUE(pair_.openChannel(1, "desk"));
  struct Direction {
    const char* name;
    sctpAssociation* from;
    sideLog* to;
  };
  // The host sends on the stream the phone opened; it opens none of its own.
  for (const auto& d : {Direction{"phone to host", pair_.phone.get(), &pair_.hostLog},
                        Direction{"host to phone", pair_.host.get(), &pair_.phoneLog}}) {
    for (const auto& m : kMessages) {
      auto err = d.from->send(1, m.data, m.binary);
      ASSERT_FALSE(err) << d.name << ": " << err.text();
    }
    // Waiting for at least this many ends the wait even if there are too many; the exact count is
    // checked next. The empty messages count as well, so each must be delivered as a message.
    ASSERT_TRUE(d.to->waitFor([&] { return d.to->messages.size() >= kMessages.size(); })) << d.name;
    std::lock_guard lock(d.to->mu);
    ASSERT_EQ(d.to->messages.size(), kMessages.size()) << d.name;
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
      EXPECT_EQ(d.to->messages[i].binary, kMessages[i].binary) << d.name << " #" << i;
      // Compared inside EXPECT_TRUE so that a failure prints the sizes and not tens of kilobytes
      // of data.
      EXPECT_TRUE(d.to->messages[i].data == kMessages[i].data)
          << d.name << " #" << i << ": " << d.to->messages[i].data.size() << " bytes, sent "
          << kMessages[i].data.size();
    }
  }
}

TEST_F(SctpAssociationTest, TooLargeMessageIsDroppedAndTheNextArrives) {
  ASSERT_TRUE(pair_.openChannel(1, "desk"));
  // The sender accepts these messages without an error; it is the receiving host that drops them.
  ASSERT_FALSE(pair_.phone->send(1, pattern(70 * 1024, 4), true));
  ASSERT_FALSE(pair_.phone->send(1, pattern(sctpAssociation::maxMessageSize + 1, 5), false));
  ASSERT_FALSE(pair_.phone->send(1, "next", false));
  ASSERT_TRUE(pair_.hostLog.waitFor([&] { return !pair_.hostLog.messages.empty(); }));
  {
    std::lock_guard lock(pair_.hostLog.mu);
    // The large messages went out first on the same stream, yet only the one after them is in the
    // log, and the association was not closed over them.
    EXPECT_EQ(pair_.hostLog.messages, (std::vector<message>{{"next", false}}));
    EXPECT_EQ(pair_.hostLog.closed, 0);
  }
  EXPECT_TRUE(pair_.host->connected());
  ASSERT_FALSE(pair_.host->send(1, "still up", false));
  EXPECT_TRUE(pair_.phoneLog.waitFor([&] { return pair_.phoneLog.messages.size() == 1; }));
}

TEST_F(SctpAssociationTest, PhoneClosingAChannelClosesBothDirectionsAndTheStreamOpensAgain) {
  ASSERT_TRUE(pair_.openChannel(1, "desk"));
  ASSERT_TRUE(pair_.openChannel(3, "input"));
  ASSERT_FALSE(pair_.phone->closeChannel(3));
  // The host answers the phone's reset with its own, which tells the phone the channel is closed.
  ASSERT_TRUE(pair_.hostLog.waitFor([&] { return pair_.hostLog.closedChannels == std::vector<std::uint16_t>{3}; }));
  ASSERT_TRUE(pair_.phoneLog.waitFor([&] { return pair_.phoneLog.closedChannels == std::vector<std::uint16_t>{3}; }));
  EXPECT_TRUE(pair_.host->send(3, "to a closed channel", false));
  EXPECT_TRUE(pair_.phone->closeChannel(3)) << "closed twice";

  // The other channel goes on, and stream 3 takes a new channel.
  ASSERT_FALSE(pair_.host->send(1, "on 1", false));
  // The label differs from the first one because openChannel compares the newest entry of the
  // host's log, which until now is still stream 3 with "input".
  ASSERT_TRUE(pair_.openChannel(3, "again"));
  ASSERT_FALSE(pair_.phone->send(3, "on 3", false));
  ASSERT_FALSE(pair_.host->send(3, "back on 3", true));
  EXPECT_TRUE(pair_.hostLog.waitFor([&] { return pair_.hostLog.messages == std::vector<message>{{"on 3", false}}; }));
  EXPECT_TRUE(pair_.phoneLog.waitFor([&] {
    return pair_.phoneLog.messages == std::vector<message>{{"on 1", false}, {"back on 3", true}};
  }));
}

TEST(SctpAssociationEnd, TheOtherSideEndingIsReportedOnceAndOwnCloseReportsNothing) {
  struct Case {
    const char* name;
    bool graceful;
  };
  for (const auto& c : {Case{"phone aborts (close)", false}, Case{"phone shuts down", true}}) {
    sctpPair pair;
    ASSERT_TRUE(pair.waitConnected()) << c.name;
    ASSERT_TRUE(pair.openChannel(1, "desk")) << c.name;
    if (c.graceful) {
      ASSERT_FALSE(pair.phone->send(1, "last words", false));
      // Unlike close, a shutdown first delivers what is queued, so the message sent just before
      // must reach the host.
      pair.phone->shutdown();
    } else {
      pair.closePhone();
    }
    ASSERT_TRUE(pair.hostLog.waitFor([&] { return pair.hostLog.closed > 0; })) << c.name;
    EXPECT_FALSE(pair.host->connected()) << c.name;
    EXPECT_TRUE(pair.host->send(1, "to nobody", false)) << c.name;
    if (c.graceful) {
      // Everything queued before the shutdown still arrives; the phone sees its association end too.
      EXPECT_TRUE(pair.phoneLog.waitFor([&] { return pair.phoneLog.closed == 1; })) << c.name;
      std::lock_guard lock(pair.hostLog.mu);
      EXPECT_EQ(pair.hostLog.messages, (std::vector<message>{{"last words", false}})) << c.name;
    }
    // Taken after the end has been reported, so that anything the phone's own close adds to its
    // log shows as a difference.
    auto phoneEvents = pair.phoneLog.events_seen();
    pair.closePhone();
    std::this_thread::sleep_for(300ms);  // long enough for a second report to show
    {
      std::lock_guard lock(pair.hostLog.mu);
      EXPECT_EQ(pair.hostLog.closed, 1) << c.name;
    }
    EXPECT_EQ(pair.phoneLog.events_seen(), phoneEvents) << c.name;
    // closePhone ends the association but keeps the object, so it can still be called and has to
    // answer with an error.
    EXPECT_TRUE(pair.phone->send(1, "after close", false)) << c.name;
    pair.phone->close();  // again: nothing happens
  }
}

// Closing while the phone floods the host: once close() returns, the host reports and sends nothing more.
TEST(SctpAssociationClose, CloseDuringTrafficEndsEveryCallback) {
  // Where close() falls among the packets depends on timing, so several rounds give it different
  // moments to hit.
  for (int round = 0; round < 10; ++round) {
    sctpPair pair;
    ASSERT_TRUE(pair.waitConnected());
    ASSERT_TRUE(pair.openChannel(1, "desk"));
    std::atomic<bool> stop = false;
    // Messages run from 10 to 16010 bytes. The results are ignored because sends are bound to fail
    // once the host has closed.
    std::thread flood([&] {
      for (int i = 0; !stop; ++i) {
        (void)pair.phone->send(1, pattern(std::size_t(i % 5) * 4000 + 10, unsigned(i)), i % 2);
        (void)pair.host->send(1, "x", false);  // racing the close on the host's own side too
      }
    });
    ASSERT_TRUE(pair.hostLog.waitFor([&] { return pair.hostLog.messages.size() > 20; }));
    // Called directly and not through closeHost, which would detach the lane first. The lane
    // therefore goes on handing packets to the closed association.
    pair.host->close();
    // Both values are read as soon as close() has returned; the flood keeps running through the
    // sleep, so a late callback has every chance to change them.
    auto events = pair.hostLog.events_seen();
    long packets = pair.hostLog.packetsOut;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pair.hostLog.events_seen(), events) << "round " << round;
    EXPECT_EQ(pair.hostLog.packetsOut, packets) << "round " << round;
    stop = true;
    // The thread uses pair, so it must have ended before the round destroys it.
    flood.join();
  }
}

// Linux has one entry here for each thread of the process. Where the directory cannot be read the
// result is empty, and two empty results compare equal, so the thread check then passes without
// testing anything.
std::optional<std::size_t> processThreads() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/task", ec);
  if (ec) return std::nullopt;
  std::size_t n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

std::uint32_t establishedAssociations() {
  // The statistics belong to the usrsctp library as a whole, so both sides of a pair are counted
  // in them.
  sctpstat stat{};
  usrsctp_get_stat(&stat);
  return stat.sctps_currestab;
}

// Returns void because the ASSERT macros need it. On return the pair's destructor closes both
// sides.
void oneCycle() {
  sctpPair pair;
  ASSERT_TRUE(pair.waitConnected());
  ASSERT_TRUE(pair.openChannel(1, "desk"));
  ASSERT_FALSE(pair.phone->send(1, pattern(20000, 7), true));
  ASSERT_TRUE(pair.hostLog.waitFor([&] { return pair.hostLog.messages.size() == 1; }));
}

TEST(SctpAssociationCycles, ManyAssociationsInARowLeaveNothingBehind) {
  for (int i = 0; i < 10; ++i) oneCycle();  // warm: allocator pools, the timer thread
  auto threadsBefore = processThreads();
  std::uint64_t rssBefore = host::test::residentBytes();
  for (int i = 0; i < 200; ++i) {
    oneCycle();
    // A failed ASSERT inside oneCycle leaves only that function, so the loop has to be stopped
    // here.
    if (HasFatalFailure()) return;
    // Checked right after the pair is gone, with no wait: closing has to release the endpoints
    // before it returns.
    ASSERT_EQ(usrsctpEndpoints(), 0u) << "cycle " << i;
  }
  EXPECT_EQ(establishedAssociations(), 0u);
  EXPECT_EQ(processThreads(), threadsBefore);
  // The allowance of 16 MiB over 200 cycles is about 82 KiB a cycle, which leaves room for
  // allocator noise.
  std::uint64_t rssAfter = host::test::residentBytes();
  // Each cycle holds over 1 MiB of buffers at its height; a leak of any of it shows in 200 cycles.
  EXPECT_LT(rssAfter, rssBefore + 16 * 1024 * 1024)
      << "resident memory grew by " << (rssAfter - rssBefore) / 1024 << " KiB";
}

}  // namespace
}  // namespace host::webrtc
