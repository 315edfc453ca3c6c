/*
 * Checks the plain-text side of two toolbar actions: clearing recent tasks and setting a location.
 * The task report is parsed into package and id pairs whose text may reach a shell, so the tests
 * care as much about what is left out as about what is found. A separate rule names the packages
 * to keep, and the location text is built only for a usable position.
 */
#include <gtest/gtest.h>

#include "emulators/clean_recents.h"
#include "emulators/emuact.h"

namespace host {
namespace {

// Joins the tasks as "package#id" with spaces, so one string checks content, order and count. No
// tasks give an empty string, and a task without an id ends in "#".
std::string describe(const std::vector<task>& tasks) {
  std::string out;
  for (const auto& t : tasks) out += (out.empty() ? "" : " ") + t.pkg + "#" + t.id;
  return out;
}

// In the first case the id is 12, from the "#12" inside the braces, not the "#0" of the position,
// and the uid and colon before the package are cut off.
TEST(RecentTasks, PackageAndIdFromEachTaskLine) {
  struct Case {
    const char* what;
    std::string report;
    std::string tasks;
  } cases[] = {
      {"new style with uid",
       "  * Recent #0: Task{8b3c1c #12 type=standard A=10123:com.example.game U=0 visible=true sz=1}", "com.example.game#12"},
      {"old style",
       "  * Recent #1: TaskRecord{8b3c1d #13 A=com.example.old U=0 StackId=1 sz=1}", "com.example.old#13"},
      {"intent only", "  * Recent #2: TaskRecord{9 #14 I=com.example.tool/.Main U=0 sz=1}", "com.example.tool#14"},
      {"A= wins over an earlier I=", "Task{1 #5 I=com.a/.M A=com.b U=0}", "com.b#5"},
      {"a later A= replaces an earlier one", "Task{1 #6 A=com.a A=com.c U=0}", "com.c#6"},
      {"I= without a package before the slash", "Task{1 #7 I=/.Main}", ""},
      {"neither A= nor I=", "  * Recent #3: Task{1 #8 type=home U=0}", ""},
      {"not a task line", "    intent={act=android.intent.action.MAIN cmp=com.x/.Main} A=com.x", ""},
      {"no id on the line", "Task{1 A=com.example.noid U=0}", "com.example.noid#"},
      {"the position is not the id", "  * Recent #4: Task{1 #40 A=com.p U=0}", "com.p#40"},
      {"a package glued to the brace is no package name", "Task{1 #11 A=com.x}", ""},
      {"carriage returns", "Task{1 #9 A=com.cr U=0}\r\nTask{2 #10 A=com.lf U=0}\r\n", "com.cr#9 com.lf#10"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(parseRecentTasks(c.report)), c.tasks) << c.what;
}

// A bad name is not cut down to its good part: "com.evil;reboot" does not become "com.evil". The
// id must be digits alone, so "25x" drops its task too.
TEST(RecentTasks, NothingButPackageNamesAndNumbersReachTheShell) {
  // An app chooses its own task affinity: a task that names anything else is left out whole.
  std::string report =
      "Task{1 #21 A=com.good.one U=0}\n"
      "Task{1 #22 A=10001:com.evil;reboot U=0}\n"
      "Task{1 #23 A=com.evil$(reboot) U=0}\n"
      "Task{1 #24 I=com.evil&&id/.Main U=0}\n"
      "Task{1 #25x A=com.bad.id U=0}\n"
      "Task{1 #26;reboot A=com.bad.id2 U=0}\n"
      "Task{1 #27 A=com.ünicode U=0}\n"
      "Task{1 #28 A=com.good_two.App2 U=0}\n";
  EXPECT_EQ(describe(parseRecentTasks(report)), "com.good.one#21 com.good_two.App2#28");
}

// Prefixes end at a dot: "com.ldmnq.launcher3" is kept while "com.ldmnqx" is not. The whole of
// "com.android" is not kept either, as Chrome shows.
TEST(RecentTasks, KeptPackages) {
  for (const char* kept : {"android", "androidx.core", "com.android.systemui", "com.android.launcher3",
                           "com.android.providers.media", "com.google.android.gms", "com.ldmnq.launcher3",
                           "com.netease.mumu.launcher", "com.ld.store", "com.mumu.store"})
    EXPECT_TRUE(keptPackage(kept)) << kept;
  for (const char* stopped : {"com.example.game", "com.android.chrome", "com.google.android.youtube",
                              "com.ldmnqx", "com.android.providersx"})
    EXPECT_FALSE(keptPackage(stopped)) << stopped;
}

// Longitude comes first. A single zero is a valid coordinate, but 0,0 together counts as no
// position. The limits themselves are allowed, and 180.000001 is already outside.
TEST(Locate, PositionTextWithSixDecimalsWithinRange) {
  struct Case {
    double lng, lat;
    std::optional<std::string> text;
  } cases[] = {
      {121.5, 0, "121.500000,0.000000"},
      {121.5654321, 25.0329694, "121.565432,25.032969"},
      {-180, -90, "-180.000000,-90.000000"},
      {180, 90, "180.000000,90.000000"},
      {0, 0, std::nullopt},
      {180.000001, 10, std::nullopt},
      {10, -90.5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(locateText(c.lng, c.lat), c.text) << c.lng << "," << c.lat;
}

}  // namespace
}  // namespace host
