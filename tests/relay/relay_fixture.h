#pragma once

#include <gtest/gtest.h>

#include "core/options.h"
#include "platform/system.h"
#include "relay/phones.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"
#include "support/fake_relay.h"
#include "support/log_capture.h"
#include "support/test_folder.h"

namespace host::test {

// A fake relay, -relay pointing at it, relay.json in a fresh folder, the log captured, and the relay state
// and waits as a fresh process has them; all put back at the end.
class RelayTest : public ::testing::Test {
 protected:
  RelayTest() : savedOptions_(options()), savedTimes_(relayTimes()) {
    options().relay = relay.url();
    options().relaycfg = confPath();
    options().name = "desk-pc";
    resetRelayState();
  }
  ~RelayTest() override {
    options() = savedOptions_;
    relayTimes() = savedTimes_;
    resetRelayState();
  }

  std::string confPath() const { return platform::joinPath(folder.path(), "relay.json"); }

  static void resetRelayState() {
    relayDetach();
    setRelayCurrent({});
    clearPairCode();
    setTokens({});
    setPhones({});
    std::lock_guard lock(phoneMu);
    quickURL.clear();
  }

  TempFolder folder;
  FakeRelay relay;
  LogCapture log;

 private:
  Options savedOptions_;
  relayTiming savedTimes_;
};

}  // namespace host::test
