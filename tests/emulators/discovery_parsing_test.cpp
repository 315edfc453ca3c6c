/*
 * Feeds literal console text to the parsers that find running emulators and phones, so no tool or
 * device is needed. A line a parser can't use is expected to vanish without spoiling its
 * neighbours, so most tests mix good and bad lines and check what is left. The netstat test goes
 * one step further and passes the parsed table on to the choice of an adb address. Phone numbering
 * is the one part with memory: its results depend on the earlier calls on the same object.
 */
#include <gtest/gtest.h>

#include "emulators/console.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "emulators/netstat.h"
#include "emulators/phones.h"

namespace host {
namespace {

TEST(LdList2, UsableLinesOnly) {
  const std::string report =
      "0,雷電模擬器,0,0,1,4321,8765,720,1280,240\r\n"
      "1,雷電模擬器-1,0,0,0,-1,-1,720,1280,240\n"
      "  3,Game,0,0,1,1234,5678  \n"
      "100,TooHigh,0,0,1,1,1\n"
      "x,NotANumber,0,0,1,1,1\n"
      "4,Short,0,0\n"
      "5,Pidless,0,0,1\n"
      "\n";
  auto entries = parseLdList2(report);
  // Instances 0, 1, 3 and 5 survive. Five fields are the least a line may have, so "4,Short,0,0"
  // is dropped while "5,Pidless,0,0,1" stays. Index 100 is refused here; it is also the first
  // index phoneNumbering hands out.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].instance, 0);
  EXPECT_EQ(entries[0].name, "雷電模擬器");
  EXPECT_TRUE(entries[0].running);
  EXPECT_EQ(entries[0].pid, 8765);  // the seventh field
  EXPECT_EQ(entries[1].instance, 1);
  EXPECT_FALSE(entries[1].running);
  // A pid of 0 stands for no process, whether the report says -1 as here or leaves the field out
  // as for instance 5.
  EXPECT_EQ(entries[1].pid, 0);
  // Spaces around the line are dropped before its index and its last field are read as numbers.
  EXPECT_EQ(entries[2].instance, 3);
  EXPECT_EQ(entries[2].name, "Game");
  EXPECT_EQ(entries[2].pid, 5678);
  EXPECT_EQ(entries[3].instance, 5);
  EXPECT_EQ(entries[3].pid, 0);
}

TEST(ConsoleText, GbkIsDecodedUtf8KeptOtherBytesUnchanged) {
  EXPECT_EQ(decodeConsoleText("雷電模擬器"), "雷電模擬器");
  // "雷电模拟器" in GBK, as the Chinese console prints it.
  EXPECT_EQ(decodeConsoleText("\xC0\xD7\xB5\xE7\xC4\xA3\xC4\xE2\xC6\xF7"), "雷电模拟器");
  // ASCII around the GBK bytes survives, so a report line can be decoded whole and still be split
  // at its commas. A comma can't be half of a GBK character, because trail bytes start at 0x40.
  EXPECT_EQ(decodeConsoleText("0,\xC0\xD7\xB5\xE7,1"), "0,雷电,1");
  std::string notGbk("\x81\x20", 2);  // a lead byte without its trail byte
  // 0x20 is below the trail byte range, so the pair is no GBK character and the input comes back
  // byte for byte.
  EXPECT_EQ(decodeConsoleText(notGbk), notGbk);
}

TEST(MuMuInfo, ObjectOfRecordsOrOneRecord) {
  auto many = parseMuMuInfo(R"( {"0":{"index":"0","name":"MuMu模擬器12","is_android_started":true,
      "is_process_started":true,"adb_host_ip":"127.0.0.1","adb_port":16384,"pid":900,"extra":1},
      "2":{"index":"2","name":"Two","is_android_started":false,"is_process_started":false,"adb_port":0},
      "x":{"index":"x","name":"skipped"}} )");
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[0].Name, "MuMu模擬器12");
  EXPECT_TRUE(many[0].AndroidUp);
  EXPECT_EQ(many[0].AdbPort, 16384);
  EXPECT_EQ(many[0].Pid, 900);
  // Entries are looked up by instance index, not by position: there are two of them, yet the
  // second is found under 2.
  EXPECT_EQ(many[2].Name, "Two");
  EXPECT_FALSE(many[2].ProcessUp);

  // A single record has no outer key, so its index comes from its own field. Field names match in
  // either case, as "INDEX" and "Name" show.
  auto one = parseMuMuInfo(R"({"INDEX":"1","Name":"Solo","is_process_started":true,"adb_port":16416})");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[1].Name, "Solo");
  EXPECT_TRUE(one[1].ProcessUp);
  EXPECT_EQ(one[1].AdbPort, 16416);

  EXPECT_TRUE(parseMuMuInfo("not json").empty());
  // A record whose index is no number gives an empty result, just like broken JSON; the caller
  // gets no separate error.
  EXPECT_TRUE(parseMuMuInfo(R"({"index":"nope"})").empty());
  EXPECT_TRUE(parseMuMuInfo("{}").empty());
}

TEST(PhoneListing, PhonesOnlyWithTheirModel) {
  const std::string listing =
      "List of devices attached\r\n"
      "emulator-5554          device product:sdk model:Emu device:x\r\n"
      "127.0.0.1:5555         device product:ld model:LD\r\n"
      "localhost:5555         device\r\n"
      "R58N12                 device product:x model:Galaxy_S21 device:y\r\n"
      "NOMODEL                device usb:1-1\r\n"
      "OFFPHONE               offline\r\n"
      "UNAUTH                 unauthorized usb:1-2\r\n";
  auto phones = parsePhoneListing(listing);
  // Seven serials are listed. Three go because their serial is that of an emulator or a loopback
  // address, and two more because their state is not "device".
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0].serial, "R58N12");
  // The listing has an underscore where the name shown to the user has a space.
  EXPECT_EQ(phones[0].name, "Galaxy S21");
  EXPECT_EQ(phones[1].serial, "NOMODEL");
  // Without a model field the phone is still listed, under a general name.
  EXPECT_EQ(phones[1].name, "Android 手機");

  // Every serial's state, emulators included: the device list needs them for its probes.
  auto states = parseLinkStates("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n" + listing);
  // The whole value is compared, so the daemon lines and the heading must leave no entry. Split at
  // spaces alone, "* daemon not running" would give a serial "*".
  EXPECT_EQ(states, (linkStates{{"emulator-5554", "device"},
                                {"127.0.0.1:5555", "device"},
                                {"localhost:5555", "device"},
                                {"R58N12", "device"},
                                {"NOMODEL", "device"},
                                {"OFFPHONE", "offline"},
                                {"UNAUTH", "unauthorized"}}));
}

TEST(PhoneNumbering, FirstSightOrderWithinOneHundredIndexes) {
  phoneNumbering numbers;
  for (int k = 0; k < 100; ++k) EXPECT_EQ(numbers.indexFor("P" + std::to_string(k)), 100 + k);
  EXPECT_EQ(numbers.indexFor("P7"), 107);               // a known phone keeps its index
  EXPECT_EQ(numbers.indexFor("P100"), std::nullopt);   // the 101st would run into LDPlayer 14's range
  // Running out of indexes leaves the ones already given untouched.
  EXPECT_EQ(numbers.indexFor("P0"), 100);
}

TEST(Netstat, ListenersAndTheAdbAddressRules) {
  const std::string report =
      "\r\nActive Connections\r\n\r\n"
      "  Proto  Local Address          Foreign Address        State           PID\r\n"
      "  TCP    0.0.0.0:5561           0.0.0.0:0              LISTENING       5678\r\n"
      "  TCP    127.0.0.1:5561         0.0.0.0:0              LISTENING       4000\r\n"
      "  TCP    127.0.0.1:5563         0.0.0.0:0              LISTENING       7000\r\n"
      "  TCP    127.0.0.1:5557         0.0.0.0:0              LISTENING       7000\r\n"
      "  TCP    127.0.0.1:5560         0.0.0.0:0              LISTENING       8000\r\n"
      "  TCP    127.0.0.1:6001         0.0.0.0:0              LISTENING       8000\r\n"
      "  TCP    127.0.0.1:5575         127.0.0.1:50000        ESTABLISHED     9000\r\n"
      "  TCP    [::]:5565              [::]:0                 LISTENING       9100\r\n"
      "  TCP    nocolon                0.0.0.0:0              LISTENING       9200\r\n";
  listenerTable t = parseNetstat(report);
  ASSERT_EQ(t.byPid[5678].size(), 1u);
  EXPECT_EQ(t.byPid[5678][0].ip, "0.0.0.0");
  // The address has colons of its own, so only the last one separates the port.
  EXPECT_EQ(t.byPid[9100][0].ip, "[::]");
  EXPECT_EQ(t.loopbackOwner[5561], 4000);
  // Asked with count, because looking up a missing pid with [] would create an empty entry.
  EXPECT_EQ(t.byPid.count(9000), 0u);  // not listening
  EXPECT_EQ(t.byPid.count(9200), 0u);

  struct Case {
    int pid, preferred;
    std::string addr;
  } cases[] = {
      {5678, 5561, "127.0.0.2:5561"},  // all addresses, while another process owns 127.0.0.1:5561
      {4000, 5561, "127.0.0.1:5561"},  // the owner itself
      {7000, 5555, "127.0.0.1:5557"},  // no default port: the lowest odd port in range
      {7000, 5563, "127.0.0.1:5563"},  // the default port wins over a lower one
      {8000, 5555, ""},                // only even or out-of-range ports
      {1234, 5555, ""},                // not listening at all
      {9100, 5555, "127.0.0.1:5565"},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseAdbAddr(t, c.pid, c.preferred), c.addr) << c.pid;
}

}  // namespace
}  // namespace host
