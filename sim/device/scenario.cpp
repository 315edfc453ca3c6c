/*
 * Turns scenario JSON into the devices and emulator instances of a World. loadScenario sets
 * defaults per device kind, readCommon overrides them with the shared fields, and
 * applyDeviceFields then handles the fields that can also be changed on their own. Each stage
 * relies on the one before it, since later values replace earlier ones. Errors travel back as
 * text, with an empty string meaning success. A failed load is not rolled back, so devices added
 * before the error remain in the world.
 */
#include "device/scenario.h"

namespace devicesim {

// Fields left out here are filled in by loadScenario; the phone, for instance, gets "panther" as
// product and "Google" as manufacturer.
nlohmann::json defaultScenario() {
  return nlohmann::json::parse(R"({
    "ldplayer": [
      {"index": 0, "name": "雷電模擬器", "running": true, "adb_port": 5555, "api": 28, "width": 720, "height": 1280},
      {"index": 1, "name": "雷電模擬器-1", "running": false, "adb_port": 5557, "api": 28, "width": 720, "height": 1280}
    ],
    "mumu": [
      {"index": 0, "name": "MuMu模擬器12", "running": true, "adb_port": 16384, "api": 32, "width": 1080, "height": 1920}
    ],
    "phones": [
      {"serial": "SIMPHONE01", "model": "Pixel_7", "api": 33, "width": 1080, "height": 2400}
    ]
  })");
}

static std::vector<RecentTask> parseRecents(const nlohmann::json& list) {
  std::vector<RecentTask> out;
  for (const auto& t : list) {
    RecentTask task;
    task.id = t.value("id", 0);
    task.pkg = t.value("pkg", "");
    // Without a uid the task id is added to 10100, so id 12 gets 10112 and tasks with different
    // ids get different default uids.
    task.uid = t.value("uid", 10100 + task.id);
    task.intentOnly = t.value("intent_only", false);
    out.push_back(task);
  }
  return out;
}

std::string applyDeviceFields(const nlohmann::json& f, Device& d) {
  if (!f.is_object()) return "device fields must be a JSON object";
  // Fields are applied one by one, and a value of the wrong JSON type throws. Fields handled
  // before the bad one keep their new values.
  try {
    if (f.contains("state")) {
      std::string s = f["state"].get<std::string>();
      // Checked before the assignment, so an unknown word leaves the old state in place.
      if (s != "device" && s != "offline" && s != "unauthorized") return "state must be device, offline or unauthorized";
      d.state = s;
    }
    if (f.contains("clipboard")) d.clipboard = f["clipboard"].get<std::string>();
    if (f.contains("ime")) d.ime = f["ime"].get<bool>();
    if (f.contains("fg")) d.fg = f["fg"].get<std::string>();
    if (f.contains("connect_output")) d.connectOutput = f["connect_output"].get<std::string>();
    if (f.contains("recover")) d.recover = f["recover"].get<bool>();
    if (f.contains("attached")) d.attached = f["attached"].get<bool>();
    // Lists replace the previous content as a whole; they are not merged with it.
    if (f.contains("recents")) d.recents = parseRecents(f["recents"]);
    if (f.contains("packages")) d.packages = f["packages"].get<std::vector<std::string>>();
    if (f.contains("encoders")) d.encoders = f["encoders"].get<std::vector<std::string>>();
    // Once set, this takes precedence over the answer derived from the API level.
    if (f.contains("shell_v2")) d.shellV2Override = f["shell_v2"].get<bool>();
    if (f.contains("hang")) d.hang = f["hang"].get<std::vector<std::string>>();
    if (f.contains("server_lines")) d.serverLines = f["server_lines"].get<std::vector<std::string>>();
    if (f.contains("stream")) {
      std::string s = f["stream"].get<std::string>();
      if (s != "normal" && s != "stall" && s != "no_socket") return "stream must be normal, stall or no_socket";
      d.streamMode = s;
    }
    if (f.contains("files")) {
      // Files are added to those already present or overwrite the same path; files not named here
      // stay.
      for (const auto& [path, content] : f["files"].items()) d.fs.write(path, content.get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    return std::string("bad device field: ") + e.what();
  }
  return {};
}

// Fields every device kind shares; kind-specific defaults are set before.
static std::string readCommon(const nlohmann::json& j, Device& d) {
  d.api = j.value("api", d.api);
  d.width = j.value("width", d.width);
  d.height = j.value("height", d.height);
  d.model = j.value("model", d.model);
  d.product = j.value("product", d.product);
  d.deviceCode = j.value("device", d.deviceCode);
  d.manufacturer = j.value("manufacturer", d.manufacturer);
  // Chosen after the API level has been read. It is only a default: an "encoders" entry in the
  // scenario replaces it in applyDeviceFields below, as "packages" and "recents" do with the lists
  // that follow.
  d.encoders = d.api >= 29 ? std::vector<std::string>{"c2.android.avc.encoder", "OMX.google.h264.encoder"}
                           : std::vector<std::string>{"OMX.google.h264.encoder"};
  d.packages = {"com.android.settings", "com.android.launcher3", "com.android.chrome", "com.example.game",
                "com.example.tool"};
  d.recents = {{12, "com.example.game", 10123, false}, {15, "com.example.tool", 10130, true},
               {3, "com.android.launcher3", 10040, false}};
  // The upper bound also keeps the width * height * 4 buffers of a screenshot at 256 MiB or less.
  if (d.width <= 0 || d.height <= 0 || d.width > 8192 || d.height > 8192) return "bad screen size";
  return applyDeviceFields(j, d);
}

std::string loadScenario(const nlohmann::json& s, World& world, std::vector<Device*>* running) {
  if (!s.is_object()) return "the scenario must be a JSON object";
  try {
    world.consoleGbk = s.value("console_gbk", true);
    if (s.contains("netstat_extra")) world.netstatExtra = s["netstat_extra"].get<std::vector<std::string>>();
    // A missing section yields an empty array, so every device section is optional.
    for (const auto& j : s.value("phones", nlohmann::json::array())) {
      auto d = std::make_unique<Device>();
      d->kind = DeviceKind::Phone;
      d->serial = j.at("serial").get<std::string>();
      d->model = "Pixel_7";
      d->product = "panther";
      d->deviceCode = "panther";
      d->manufacturer = "Google";
      d->attached = true;
      if (auto err = readCommon(j, *d); !err.empty()) return err;
      d->attached = j.value("attached", true);
      d->transportId = world.nextTransportId++;
      world.devices.push_back(std::move(d));
    }
    // Shared by all three emulator sections. It adds the device to the world and returns a plain
    // pointer for the instance record to keep; the world stays the owner.
    auto addEmulator = [&](const nlohmann::json& j, int port, const char* model) -> Device* {
      auto d = std::make_unique<Device>();
      d->kind = DeviceKind::Emulator;
      d->port = port;
      d->listenIp = j.value("listen_ip", "127.0.0.1");
      d->serial = "127.0.0.1:" + std::to_string(port);
      d->model = model;
      d->product = model;
      d->deviceCode = model;
      d->manufacturer = "samsung";
      d->api = 28;
      d->width = 720;
      d->height = 1280;
      // Emulators start switched off, even those marked as running, which are only collected in
      // *running for the caller to power on.
      d->powered = false;
      // The lambda returns a device, not an error text, so it throws; the catch at the end of
      // loadScenario turns that into a "bad scenario" message.
      if (auto err = readCommon(j, *d); !err.empty()) throw std::runtime_error(err);
      // Set after readCommon, so an "attached" entry in the scenario has no effect on an emulator.
      d->attached = false;
      // The pointer stays valid after the move below, because moving a unique_ptr doesn't move the
      // Device it owns.
      if (j.value("running", true)) running->push_back(d.get());
      world.devices.push_back(std::move(d));
      return world.devices.back().get();
    };
    for (const auto& j : s.value("ldplayer", nlohmann::json::array())) {
      LdInstance inst;
      // The index is required: at() throws when it is missing, which ends the load with an error.
      inst.index = j.at("index").get<int>();
      inst.name = j.value("name", "雷電模擬器-" + std::to_string(inst.index));
      inst.adbDebug = j.value("adb_debug", true);
      inst.givenPid = j.value("pid", 0);
      inst.givenBoxPid = j.value("box_pid", 0);
      // Default ports go up in steps of 2, so index 0 gets 5555 and index 1 gets 5557.
      inst.device = addEmulator(j, j.value("adb_port", 5555 + 2 * inst.index), "SM-S9080");
      world.ldInstances.push_back(inst);
    }
    for (const auto& j : s.value("mumu", nlohmann::json::array())) {
      MumuVm vm;
      vm.index = j.at("index").get<int>();
      vm.name = j.value("name", "MuMu模擬器12-" + std::to_string(vm.index));
      vm.givenPid = j.value("pid", 0);
      // Default ports are 32 apart here: index 0 gets 16384 and index 1 gets 16416.
      vm.device = addEmulator(j, j.value("adb_port", 16384 + 32 * vm.index), "MuMu");
      world.mumuVms.push_back(vm);
    }
    for (const auto& j : s.value("emulators", nlohmann::json::array())) {
      std::string address = j.at("address").get<std::string>();
      // Searches from the right, so the port is whatever follows the last colon. Only the port is
      // used; addEmulator builds the serial with 127.0.0.1.
      auto colon = address.rfind(':');
      if (colon == std::string::npos) return "emulator address needs a port: " + address;
      addEmulator(j, std::atoi(address.c_str() + colon + 1), "sdk_gphone64_x86_64");
    }
  } catch (const std::exception& e) {
    return std::string("bad scenario: ") + e.what();
  }
  return {};
}

}  // namespace devicesim
