/*
 * Table tests for the parts of solo listening that need neither a mixer nor an emulator:
 * recognising emulator programs by name, writing and reading the file of muted process ids,
 * finding its place, and picking process ids out of a console report.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/emulator_names.h"
#include "audio/kept_pids.h"
#include "audio/pid_set.h"
#include "audio/solo_file.h"
#include "core/options.h"
#include "platform/system.h"

namespace host {
namespace {

// "dnplayer" counts even without its extension, but a known name further back does not, as in
// "xdnplayer.exe".
TEST(SoloNames, EmulatorProcessesByImageName) {
  struct {
    const char* name;
    bool emulator;
  } cases[] = {{"ld9boxheadless.exe", true}, {"ldplayer.exe", false},       {"dnplayer.exe", true},
               {"dnplayer", true},           {"mumunxdevice.exe", true},    {"mumunxheadless.exe", true},
               {"virtualboxheadless.exe", true}, {"ldbox.exe", true},       {"ldvboxheadless.exe", true},
               {"boxld.exe", false},         {"xdnplayer.exe", false},      {"mumuplayer.exe", false},
               {"chrome.exe", false},        {"chrome", false},             {"", false}};
  for (const auto& c : cases) EXPECT_EQ(isLDProcess(c.name), c.emulator) << c.name;
}

TEST(SoloFile, KeysAscendAsTextWithoutBlanks) {
  // The file sorts ids as text, so "10000" comes before "9000"; the log text sorts them as
  // numbers.
  struct {
    pidSet pids;
    const char* file;
    const char* log;
  } cases[] = {{{9000, 10000}, R"({"10000":true,"9000":true})", "map[9000:true 10000:true]"},
               {{}, "{}", "map[]"},
               {{7}, R"({"7":true})", "map[7:true]"},
               {{2, 10, 1, 4294967295u}, R"({"1":true,"10":true,"2":true,"4294967295":true})",
                "map[1:true 2:true 10:true 4294967295:true]"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encodeSoloFile(c.pids), c.file);
    EXPECT_EQ(pidSetText(c.pids), c.log);
    // Reading the file text back must give the same set, including the largest 32-bit id.
    EXPECT_EQ(decodeSoloFile(c.file), c.pids) << c.file;
  }
}

// An id counts only with the literal value true and if it fits 32 bits; 4294967296 is one too
// large. Broken JSON gives nothing, not even the pairs before the break.
TEST(SoloFile, DecodingKeepsOnlyProcessIdsMarkedTrue) {
  struct {
    const char* text;
    pidSet pids;
  } cases[] = {
      {R"({"5":true,"6":false,"x":true,"-1":true,"4294967296":true,"7":1,"8":"true","9":null})", {5}},
      {R"({ "12" : true , "3":true })", {3, 12}},
      {R"({"5":true)", {}},
      {"not json", {}},
      {"[1,2]", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeSoloFile(c.text), c.pids) << c.text;
}

TEST(SoloFile, SitsBesideTheToolsFolder) {
  Options saved = options();
  // Only paths are computed here, so the folder need not exist.
  options().tools = platform::joinPath(platform::joinPath(platform::tempDir(), "corvane"), "tool");
  EXPECT_EQ(soloFile(), platform::joinPath(platform::joinPath(platform::tempDir(), "corvane"), "solo_muted.json"));
  options() = saved;
}

TEST(KeptPids, InstanceLineOfList2) {
  // The ids are the sixth and seventh fields, and a line with fewer fields gives none. -1, 0, text
  // and oversized numbers are passed over one by one, so instance 4 still yields 7201. The first
  // field must match as a whole: 1 doesn't find 10, and "03" isn't 3.
  const std::string report =
      "0,雷電模擬器,65600,131072,1,4000,4001,720,1280,320\r\n"
      "1,雷電模擬器-1,0,0,0,-1,-1,720,1280,320\r\n"
      "10,雷電模擬器-10,1,2,1,5000,5001,720,1280,320\r\n"
      "  2,padded,1,2,1,6000,6001,720,1280,320  \r\n"
      "3,short,1,2,1,7000\r\n"
      "03,leading zero,1,2,1,7100,7101,720,1280,320\r\n"
      "4,one pid,1,2,1,abc,7201,720,1280,320\r\n"
      "5,seven fields,1,2,1,0,7301\r\n"
      "6,too big,1,2,1,4294967296,7401,1,1,1\r\n";
  struct {
    int instance;
    pidSet pids;
  } cases[] = {{0, {4000, 4001}}, {1, {}},     {10, {5000, 5001}}, {2, {6000, 6001}}, {3, {}},
               {4, {7201}},       {5, {7301}}, {6, {7401}},        {7, {}}};
  for (const auto& c : cases) EXPECT_EQ(pidsFromList2(report, c.instance), c.pids) << c.instance;
}

}  // namespace
}  // namespace host
