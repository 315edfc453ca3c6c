/*
 * Answers the LDPlayer console commands from the world's instance list. The first argument selects
 * the command; list commands walk all instances, while the others first resolve one instance
 * through --index or --name and then read or switch its device's power. Output is built as UTF-8
 * and converted once at the end.
 */
#include "consoles/console.h"
#include "device/world.h"

namespace devicesim {

namespace {

// Starts after the command word and needs a following argument, so a trailing "--index" without a
// value gives an empty string, the same as a missing option.
std::string option(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return {};
}

// Either option is enough, and the first instance matching one of them wins. Indexes are compared
// as text, so "01" doesn't find instance 1.
LdInstance* target(World& world, const std::vector<std::string>& args) {
  std::string index = option(args, "--index");
  std::string name = option(args, "--name");
  for (auto& inst : world.ldInstances) {
    if ((!index.empty() && std::to_string(inst.index) == index) || (!name.empty() && inst.name == name)) return &inst;
  }
  return nullptr;
}

// A stopped instance keeps all ten columns, with 0 or -1 as fillers. For pid 100 the third and
// fourth columns are 67136 and 132672.
std::string list2Line(const LdInstance& inst) {
  const Device& d = *inst.device;
  bool running = d.powered;
  return std::to_string(inst.index) + "," + inst.name + "," + (running ? std::to_string(inst.pid * 16 + 0x10000) : "0") +
         "," + (running ? std::to_string(inst.pid * 16 + 0x20000) : "0") + "," + (running ? "1" : "0") + "," +
         (running ? std::to_string(inst.pid) : "-1") + "," + (running ? std::to_string(inst.boxPid) : "-1") + "," +
         std::to_string(d.width) + "," + std::to_string(d.height) + ",320\r\n";
}

}  // namespace

ConsoleOutput ldconsole(World& world, const std::vector<std::string>& args) {
  std::string command = args.empty() ? "" : args[0];
  ConsoleOutput result;
  if (command == "list2") {
    for (const auto& inst : world.ldInstances) result.out += list2Line(inst);
  } else if (command == "list") {
    for (const auto& inst : world.ldInstances) result.out += inst.name + "\r\n";
  } else if (command == "launch" || command == "quit" || command == "reboot" || command == "isrunning" ||
             command == "action" || command == "locate") {
    LdInstance* inst = target(world, args);
    if (!inst) return {"player don't exist!\r\n", 1};
    Device& d = *inst->device;
    if (command == "launch") {
      world.powerOn(d);
    } else if (command == "quit") {
      world.powerOff(d);
    } else if (command == "reboot") {
      world.powerOff(d);
      world.powerOn(d);
    } else if (command == "isrunning") {
      // No line ending here, unlike the list commands.
      result.out = d.powered ? "running" : "stop";
    } else if (!d.powered) {
      return {"player is not running\r\n", 1};
    }
  } else {
    return {"unknown command: " + command + "\r\n", 1};
  }
  // The early error returns skip this step; their fixed texts are ASCII, which GBK encodes
  // identically.
  if (world.consoleGbk) result.out = utf8ToGbk(result.out);
  return result;
}

}  // namespace devicesim
