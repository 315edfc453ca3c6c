/*
 * Checks the device registry together with the index filter and name test beside it. seedDevices
 * turns a comma-separated list into entries of devMap, and getDev and allDevs read them back as
 * snapshots. The filter comes from the global options(), so it has to be set before seeding.
 */
#include <gtest/gtest.h>

#include "core/options.h"
#include "core/registry.h"
#include "core/release.h"

namespace host {
namespace {

// The device map and the options are global, so each test starts with an empty map and leaves both
// reset; otherwise a filter set here would reach later tests.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override {
    clear();
    options() = Options();
  }
  static void clear() {
    std::lock_guard lock(devMu);
    devMap.clear();
  }
};

// The index ends at the first colon, and the serial keeps its own colon. The empty piece is
// skipped and 9 is dropped by the filter.
TEST_F(RegistryTest, SeedingHonoursTheFilterAndSkipsBadPieces) {
  options().only = "7";
  seedDevices("7:127.0.0.1:5569,,9:127.0.0.1:5571");
  auto all = allDevs();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].fields.Index, 7);
  EXPECT_EQ(all[0].fields.Name, "模擬器 7");
  EXPECT_EQ(all[0].fields.Serial, "127.0.0.1:5569");
}

// "x1" is no number and adds nothing. "8" has no colon and serves as both index and serial. The
// repeated 3 leaves two devices.
TEST_F(RegistryTest, SeedingPiecesWithoutColonOrIndex) {
  options().only = "";
  seedDevices("x1:127.0.0.1:1,8,3:a,3:b");
  EXPECT_FALSE(getDev(1));
  auto eight = getDev(8);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->fields.Serial, "8");
  auto three = getDev(3);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->fields.Serial, "b");  // a later piece replaces an earlier one
  EXPECT_EQ(allDevs().size(), 2u);
}

TEST_F(RegistryTest, RecordsStayTheSameObject) {
  options().only = "";
  seedDevices("4:s");
  auto first = getDev(4);
  {
    // Access to devMap needs devMu. The inner scope releases it before getDev is called again.
    std::lock_guard lock(devMu);
    devMap[4]->Name = "renamed";
  }
  auto second = getDev(4);
  EXPECT_EQ(first->dev.get(), second->dev.get());
  EXPECT_EQ(first->fields.Name, "模擬器 4");  // the snapshot is a copy
  EXPECT_EQ(second->fields.Name, "renamed");
}

// Pieces are compared as whole numbers, so 35 does not pass "3, ,5". A blank filter admits the
// tested indexes, while blank or malformed pieces beside valid ones are ignored.
TEST(Allowed, IndexFilter) {
  struct Case {
    std::string only;
    int index;
    bool allowed;
  } cases[] = {
      {"3, ,5", 5, true}, {"3, ,5", 35, false}, {"3, ,5", 3, true}, {"   ", 35, true},
      {"", 0, true},      {"7", 7, true},       {"7", 8, false},    {"x,8", 8, true},
  };
  for (const auto& c : cases) {
    options().only = c.only;
    EXPECT_EQ(allowed(c.index), c.allowed) << "'" << c.only << "' " << c.index;
  }
  // This test has no fixture, so it resets the global options itself.
  options() = Options();
}

TEST(DeviceIndexParam, MissingOrBadIsZero) {
  EXPECT_EQ(deviceIndexParam("12"), 12);
  EXPECT_EQ(deviceIndexParam(""), 0);
  EXPECT_EQ(deviceIndexParam("abc"), 0);
  EXPECT_EQ(deviceIndexParam("1x"), 0);
}

TEST(ReleaseName, PrefixInAnyCaseOnly) {
  struct Case {
    const char* name;
    bool release;
  } cases[] = {
      {"Corvane.exe", true}, {"HARBOLT-setup.exe", true}, {"pelora", true},   {"cOrVaNe_new.exe", true},
      {"host.exe", false},   {"xcorvane.exe", false},     {" corvane", false}, {"corvan.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isReleaseName(c.name), c.release) << c.name;
}

}  // namespace
}  // namespace host
