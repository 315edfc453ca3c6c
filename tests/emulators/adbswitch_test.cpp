/*
 * Checks how the debug switch in an instance's JSON configuration is read, turned on and applied
 * to a device, and how a device index leads to an installation. The configuration tests work on
 * real files in a temporary folder that serves as the installation. The options and the
 * installation list are shared by the whole process, so each test sets the state it relies on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/options.h"
#include "emulators/adbswitch.h"
#include "emulators/ld.h"
#include "platform/system.h"
#include "test_folder.h"

namespace host {
namespace {

class AdbSwitchTest : public testing::Test {
 protected:
  void SetUp() override {
    options().ldpath = folder.path();
    // With no installation listed, ldTargetFor falls back to options().ldpath and keeps the index,
    // so instance N reads its file from this folder.
    ldInstalls.clear();
    folder.makeDirs("vms/config");
  }
  void TearDown() override { options() = Options(); }

  std::string configPath(int instance) const {
    return platform::joinPath(platform::joinPath(platform::joinPath(folder.path(), "vms"), "config"),
                              "leidian" + std::to_string(instance) + ".config");
  }
  void writeConfig(int instance, const std::string& text) { ASSERT_FALSE(platform::writeFile(configPath(instance), text)); }

  test::TempFolder folder;
};

// A missing key or a value of the wrong kind reads as off without an error. Text that is not JSON,
// or a missing file, sets err instead.
TEST_F(AdbSwitchTest, SwitchValues) {
  struct Case {
    std::string config;
    bool on;
    bool error;
  } cases[] = {
      {R"({"basicSettings.adbDebug":1})", true, false},
      {R"({"basicSettings.adbDebug":1.0})", true, false},
      {R"({"basicSettings.adbDebug":true})", true, false},
      {R"({"basicSettings.adbDebug":0})", false, false},
      {R"({"basicSettings.adbDebug":"1"})", false, false},
      {R"({"basicSettings":{"adbDebug":1}})", false, false},  // the dotted text is one key, not a path
      {R"({})", false, false},
      {R"(not json)", false, true},
  };
  for (const auto& c : cases) {
    writeConfig(0, c.config);
    adbSwitchState s = adbEnabled(0);
    EXPECT_EQ(s.on, c.on) << c.config;
    EXPECT_EQ(bool(s.err), c.error) << c.config;
  }
  platform::removeFile(configPath(0));
  EXPECT_TRUE(adbEnabled(0).err);  // missing file
}

TEST_F(AdbSwitchTest, EnableKeepsValuesAndBacksUpTheExactBytes) {
  // Mixed line ends, uneven spacing, non-ASCII text, a fraction and an integer beyond 32 bits: a
  // backup made from parsed JSON would differ from these bytes, and a careless rewrite would lose
  // a value.
  const std::string before =
      "{\r\n  \"zeta\": \"雷電\",\n \"basicSettings.adbDebug\": 0, \"alpha\": {\"n\": 2.5, \"list\": [1, \"<&>\"]},"
      " \"big\": 12345678901234}";
  writeConfig(2, before);
  ASSERT_FALSE(enableAdb(2));
  auto backup = platform::readFile(configPath(2) + ".bak_harbolt");
  ASSERT_TRUE(backup.ok());
  EXPECT_EQ(backup.value, before);
  auto after = platform::readFile(configPath(2));
  ASSERT_TRUE(after.ok());
  auto doc = nlohmann::json::parse(after.value);
  EXPECT_EQ(doc["basicSettings.adbDebug"], 1);
  EXPECT_EQ(doc["zeta"], "雷電");
  EXPECT_EQ(doc["alpha"]["n"], 2.5);
  EXPECT_EQ(doc["alpha"]["list"][1], "<&>");
  EXPECT_EQ(doc["big"], 12345678901234LL);
  EXPECT_TRUE(adbEnabled(2).on);
  // Four-space indentation, keys in sorted order.
  EXPECT_EQ(after.value.substr(0, 16), "{\n    \"alpha\": {");
  EXPECT_LT(after.value.find("\"basicSettings.adbDebug\""), after.value.find("\"big\""));
}

// A true result is the offer to restart. The steps share one configuration that must stay off
// until the last call for this device, so their order matters.
TEST_F(AdbSwitchTest, EnsureAdbOffersTheRestartOnlyWhenItCannotEdit) {
  deviceFields dev;
  dev.Index = 1;
  dev.LDSeen = true;
  writeConfig(1, R"({"basicSettings.adbDebug":0})");

  dev.LDRunning = true;  // a running instance is left alone
  EXPECT_TRUE(ensureAdb(dev));
  EXPECT_FALSE(adbEnabled(1).on);

  options().nopower = true;  // never edits, never offers
  dev.LDRunning = false;
  EXPECT_FALSE(ensureAdb(dev));
  EXPECT_FALSE(adbEnabled(1).on);
  options().nopower = false;

  EXPECT_FALSE(ensureAdb(dev));  // stopped: switched on now
  EXPECT_TRUE(adbEnabled(1).on);

  // Both copies keep LDSeen set and LDRunning false. The index 301 or the Phone flag is the one
  // difference, and neither device gets an offer.
  deviceFields mumu = dev;
  mumu.Index = 301;
  EXPECT_FALSE(ensureAdb(mumu));
  deviceFields phone = dev;
  phone.Phone = true;
  EXPECT_FALSE(ensureAdb(phone));
}

TEST(LdTarget, InstallationForAnIndex) {
  // The number is the first index an installation owns, so 203 belongs to "/ld14" as instance 203
  // - 200 = 3.
  ldInstalls = {{"/ld9", 0, ""}, {"/ld14", 200, "雷電14・"}};
  EXPECT_EQ(ldTargetFor(5).inst.Path, "/ld9");
  EXPECT_EQ(ldTargetFor(203).inst.Path, "/ld14");
  EXPECT_EQ(ldTargetFor(203).instance, 3);
  EXPECT_EQ(ldTargetFor(150).inst.Path, "/ld9");  // no installation owns it: the first, index unchanged
  EXPECT_EQ(ldTargetFor(150).instance, 150);
  // Index 7 lies below the only base, 200. It still goes to that installation, as instance 7 and
  // not as 7 - 200.
  ldInstalls = {{"/ld14", 200, "雷電14・"}};
  EXPECT_EQ(ldTargetFor(7).inst.Path, "/ld14");
  EXPECT_EQ(ldTargetFor(7).instance, 7);
  ldInstalls.clear();
  EXPECT_EQ(ldTargetFor(7).inst.Path, options().ldpath);
}

}  // namespace
}  // namespace host
