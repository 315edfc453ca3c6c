/*
 * Checks how adb's output is classified by its wording. One function decides whether an error
 * means the device link is broken, the other whether a connect attempt worked.
 */
#include <gtest/gtest.h>

#include "core/adb.h"
#include "core/devlist.h"

namespace host {
namespace {

// A bare "exit status 1" is no link error, and neither is an Error without text. The nullopt row
// builds a default Error instead of one with an empty message.
TEST(AdbLinkError, MatchesTheLinkTextsWithoutRegardToCase) {
  struct Case {
    std::optional<std::string> err;
    bool link;
  } cases[] = {
      {"exit status 1: error: DEVICE OFFLINE", true},
      {"adb: device 'x' not found", true},
      {"failed to get feature set: boom", true},
      {"error: no devices/emulators found", true},
      {"device unauthorized.", true},
      {"exit status 1", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    Error err = c.err ? Error(*c.err) : Error();
    EXPECT_EQ(isAdbLinkErr(err), c.link) << c.err.value_or("(none)");
  }
}

// "already connected to" counts as success. The failure texts contain "connect to" but not
// "connected to".
TEST(ConnectProbe, OutputDecides) {
  struct Case {
    std::string out;
    bool ok;
  } cases[] = {
      {"connected to 127.0.0.1:5555\n", true},
      {"already connected to 127.0.0.1:5555\n", true},
      {"cannot connect to 127.0.0.1:5557: Connection refused (111)\n", false},
      {"failed to connect to '127.0.0.1:5557': Connection refused\n", false},
      {"無法連線\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(connectSucceeded(c.out), c.ok) << c.out;
}

}  // namespace
}  // namespace host
