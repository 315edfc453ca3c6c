/*
 * Answers the info and control commands with JSON built from the world's VM list. Both take the VM
 * as "-v N" right after the command, as in "control -v 0 launch"; info turns VMs into records and
 * control switches the device's power. Failures inside these two commands are reported in errcode
 * with exit code 0, and just an unknown command exits with 1.
 */
#include <nlohmann/json.hpp>

#include "consoles/console.h"
#include "device/world.h"

namespace devicesim {

namespace {

// Address, port, process ids and player_state are left out for a stopped VM, not set to null, so
// readers must test for the key. ordered_json keeps the keys in insertion order.
nlohmann::ordered_json vmRecord(const MumuVm& vm) {
  const Device& d = *vm.device;
  bool running = d.powered;
  nlohmann::ordered_json r;
  if (running) {
    r["adb_host_ip"] = "127.0.0.1";
    r["adb_port"] = d.port;
  }
  r["created_timestamp"] = 1718000000000000 + vm.index;
  r["disk_size_bytes"] = 3000000000LL;
  r["error_code"] = 0;
  if (running) r["headless_pid"] = vm.headlessPid;
  r["hyperv_enabled"] = false;
  r["index"] = std::to_string(vm.index);
  r["is_android_started"] = running;
  r["is_main"] = vm.index == 0;
  r["is_process_started"] = running;
  r["launch_err_code"] = 0;
  r["launch_err_msg"] = "";
  r["name"] = vm.name;
  if (running) {
    r["pid"] = vm.pid;
    r["player_state"] = "start_finished";
  }
  r["vt_enabled"] = true;
  return r;
}

}  // namespace

ConsoleOutput mumuManager(World& world, const std::vector<std::string>& args) {
  std::string command = args.empty() ? "" : args[0];
  std::string which = args.size() > 2 && args[1] == "-v" ? args[2] : "";
  if (command == "info") {
    if (which == "all") {
      // A single VM comes back as a bare record; with two or more, or none, the answer is an
      // object keyed by index, such as {"0":{...},"1":{...}}.
      if (world.mumuVms.size() == 1) return {vmRecord(world.mumuVms[0]).dump(), 0};
      nlohmann::ordered_json all = nlohmann::ordered_json::object();
      for (const auto& vm : world.mumuVms) all[std::to_string(vm.index)] = vmRecord(vm);
      return {all.dump(), 0};
    }
    MumuVm* vm = world.mumuVm(std::atoi(which.c_str()));
    // atoi turns an empty text into 0, so without the empty test a missing "-v" would report VM 0.
    if (!vm || which.empty()) return {R"({"errcode":-200,"errmsg":"vm not found"})", 0};
    return {vmRecord(*vm).dump(), 0};
  }
  if (command == "control") {
    MumuVm* vm = which.empty() ? nullptr : world.mumuVm(std::atoi(which.c_str()));
    std::string op = args.size() > 3 ? args[3] : "";
    if (!vm) return {R"({"errcode":-200,"errmsg":"vm not found"})", 0};
    if (op == "launch") {
      world.powerOn(*vm->device);
    } else if (op == "shutdown") {
      world.powerOff(*vm->device);
    } else if (op == "restart") {
      world.powerOff(*vm->device);
      world.powerOn(*vm->device);
    } else {
      return {R"({"errcode":-1,"errmsg":"unknown operation"})", 0};
    }
    return {R"({"errcode":0,"errmsg":""})", 0};
  }
  return {"unknown command: " + command + "\n", 1};
}

}  // namespace devicesim
