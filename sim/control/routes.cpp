/*
 * Lets a test inspect and steer the simulator over HTTP. handleControl matches method and path,
 * then answers simple reads itself and passes changes to one function per route. Routes naming a
 * device find it through the "serial" query parameter, and World::mu guards the world's state.
 * Replies are built while the lock is held, because device pointers and fields may change once it
 * is released; console runs are the exception, since runConsole locks for itself.
 */
#include "control/routes.h"

#include <nlohmann/json.hpp>

#include "adb/forwards.h"
#include "adb/server.h"
#include "adb/transport.h"
#include "consoles/console.h"
#include "device/scenario.h"
#include "device/world.h"
#include "scrcpy/screen_server.h"

namespace devicesim {

namespace {

using json = nlohmann::json;

HttpReply jsonReply(const json& value, int status = 200) { return {status, "application/json", {}, value.dump() + "\n"}; }

// The common error shape: {"ok":false,"msg":"..."} with the HTTP status carrying the kind of
// error.
HttpReply failure(int status, const std::string& message) { return jsonReply({{"ok", false}, {"msg", message}}, status); }

// Tries the value as a serial first and then as an address. A missing parameter gives null, which
// callers report as 404 just like an unknown device. World::mu must be held while the pointer is
// in use.
Device* lookup(World& world, const HttpRequest& req) {
  auto it = req.query.find("serial");
  if (it == req.query.end()) return nullptr;
  if (Device* d = world.findBySerial(it->second)) return d;
  return world.findByAddress(it->second);
}

// Takes a snapshot of the device, so the caller must hold World::mu. linkState is reported beside
// the raw attached and running flags because it is derived from them.
json describe(const Device& d) {
  json files = json::array();
  for (const auto& [path, size] : d.fs.allFiles()) files.push_back({{"path", path}, {"size", size}});
  json recents = json::array();
  for (const auto& t : d.recents) recents.push_back({{"id", t.id}, {"pkg", t.pkg}});
  return {{"serial", d.serial},
          {"kind", d.isEmulator() ? "emulator" : "phone"},
          {"state", linkState(d)},
          {"attached", d.attached},
          {"running", d.powered},
          {"adb_open", d.adbOpen},
          {"transport_id", d.transportId},
          {"api", d.api},
          {"width", d.width},
          {"height", d.height},
          {"model", d.model},
          {"clipboard", d.clipboard},
          {"ime", d.ime},
          {"fg", d.fg},
          {"recents", recents},
          {"files", files},
          {"pushes", d.pushes},
          {"installed", d.installed},
          {"force_stopped", d.forceStopped},
          {"removed_tasks", d.removedTasks},
          {"kill_all", d.killAllCount},
          {"broadcasts", d.broadcasts},
          {"shell", d.shellCommands},
          {"hang", d.hang},
          {"shell_v2", d.shellV2()},
          {"server_starts", d.serverStarts},
          {"servers_running", d.servers.size()}};
}

// Applies the posted fields, then compares the device with its earlier state to trigger what a
// plain field change would not: attaching, detaching and clipboard notices. Posting a value the
// device already has therefore triggers none of these.
HttpReply changeDevice(World& world, AdbServer& adb, const HttpRequest& req) {
  // Parsing without exceptions yields a discarded value for malformed text, which
  // applyDeviceFields receives like other input.
  json fields = json::parse(req.body, nullptr, false);
  Device* detached = nullptr;
  json result;
  {
    std::lock_guard lock(world.mu);
    Device* d = lookup(world, req);
    if (!d) return failure(404, "no such device");
    // These must be copied before the fields are applied, since they are what the changes are
    // measured against.
    std::string oldClipboard = d->clipboard;
    bool wasAttached = d->attached;
    if (std::string error = applyDeviceFields(fields, *d); !error.empty()) return failure(400, error);
    if (wasAttached && !d->attached) {
      adb.detach(*d);
      detached = d;
    } else if (!wasAttached && d->attached) {
      world.attach(*d, d->serial);
    }
    // Running screen servers hear of a new clipboard text only through this call.
    if (d->clipboard != oldClipboard) {
      for (ScreenServer* s : d->servers) s->clipboardChanged(d->clipboard);
    }
    result = describe(*d);
  }
  // Runs after the block has released World::mu; the pointer is kept outside the block for this
  // purpose.
  if (detached) adb.forwards().removeDevice(detached);
  return jsonReply(result);
}

// The action is checked before the lock is taken. An unknown device gives 404, while a known
// device without a screen server gives 409. The action applies to every server of the device.
HttpReply controlVideo(World& world, const HttpRequest& req) {
  auto what = req.query.count("do") ? req.query.at("do") : "";
  if (what != "end" && what != "stall" && what != "resume") return failure(400, "do must be end, stall or resume");
  std::lock_guard lock(world.mu);
  Device* d = lookup(world, req);
  if (!d) return failure(404, "no such device");
  if (d->servers.empty()) return failure(409, "no screen server running");
  for (ScreenServer* s : d->servers) {
    if (what == "end") s->requestStop();
    else if (what == "stall") s->stallVideo();
    else s->resumeVideo();
  }
  return jsonReply({{"ok", true}, {"servers", d->servers.size()}});
}

HttpReply serverLine(World& world, const HttpRequest& req) {
  // Trailing line ends are stripped, so a body of "ready\r\n" is printed as "ready"; line breaks
  // inside the text stay.
  std::string line = req.body;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard lock(world.mu);
  Device* d = lookup(world, req);
  if (!d) return failure(404, "no such device");
  if (d->servers.empty()) return failure(409, "no screen server running");
  for (ScreenServer* s : d->servers) s->printLine(line);
  return jsonReply({{"ok", true}, {"servers", d->servers.size()}});
}

// Must be called without World::mu, because runConsole takes it and may block for as long as the
// program is on the hang list.
HttpReply console(World& world, const HttpRequest& req) {
  json call = json::parse(req.body, nullptr, false);
  if (!call.is_object() || !call.contains("program")) return failure(400, "body must be {\"program\":..., \"args\":[...]}");
  std::vector<std::string> args;
  try {
    args = call.value("args", std::vector<std::string>{});
  } catch (const json::exception&) {
    return failure(400, "args must be a list of texts");
  }
  ConsoleOutput out = runConsole(world, call["program"].get<std::string>(), args);
  // The output travels as raw bytes because it may be GBK, which a JSON string can't carry; the
  // exit code goes in a header instead.
  HttpReply reply{200, "application/octet-stream", {{"X-Exit-Code", std::to_string(out.exitCode)}}, out.out};
  return reply;
}

// Replaces the whole list. Blocked runs check it every 50 ms, so {"hang":[]} releases them all
// shortly afterwards.
HttpReply hangConsoles(World& world, const HttpRequest& req) {
  json body = json::parse(req.body, nullptr, false);
  std::vector<std::string> hang;
  try {
    // A malformed body, a missing key and a wrong element type all throw here and end in the same
    // 400.
    hang = body.at("hang").get<std::vector<std::string>>();
  } catch (const json::exception&) {
    return failure(400, "body must be {\"hang\":[program...]}");
  }
  std::lock_guard lock(world.mu);
  world.consoleHang = hang;
  return jsonReply({{"calls", world.consoleCalls}, {"hang", world.consoleHang}});
}

// Addresses an emulator by kind and index, so it needs no serial.
HttpReply powerEmulator(World& world, const HttpRequest& req) {
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("running") || !body["running"].is_boolean())
    return failure(400, "body must be {\"running\": true|false}");
  std::string kind = req.query.count("kind") ? req.query.at("kind") : "";
  int index = req.query.count("index") ? std::atoi(req.query.at("index").c_str()) : -1;
  std::lock_guard lock(world.mu);
  Device* d = nullptr;
  if (kind == "ldplayer") {
    if (LdInstance* inst = world.ldInstance(index)) d = inst->device;
  } else if (kind == "mumu") {
    if (MumuVm* vm = world.mumuVm(index)) d = vm->device;
  }
  if (!d) return failure(404, "no such emulator");
  // body.value throws on a text where a number is expected, so types are checked first, before
  // anything changes.
  for (const char* key : {"pid", "box_pid"})
    if (body.contains(key) && !body[key].is_number_integer()) return failure(400, std::string(key) + " must be an integer");
  // Runs before the power switch, so the ids are in place when the emulator starts. An id left out
  // is passed as 0: {"running":true,"pid":4000} gives 4000 and 0.
  if (body.contains("pid") || body.contains("box_pid")) world.givePids(*d, body.value("pid", 0), body.value("box_pid", 0));
  if (body["running"].get<bool>()) world.powerOn(*d);
  else world.powerOff(*d);
  return jsonReply(describe(*d));
}

}  // namespace

// Paths match exactly, and a known path with the wrong method falls through to the 404 at the end.
// The POST functions take World::mu themselves, so it must not be held when they are called.
HttpReply handleControl(World& world, AdbServer& adb, const HttpRequest& req) {
  const std::string& p = req.path;
  bool get = req.method == "GET", post = req.method == "POST";
  if (get && p == "/health") return jsonReply({{"ok", true}});
  if (get && p == "/requests") {
    std::lock_guard lock(world.mu);
    return jsonReply(world.requests);
  }
  if (get && p == "/consoles") {
    std::lock_guard lock(world.mu);
    return jsonReply({{"calls", world.consoleCalls}, {"hang", world.consoleHang}});
  }
  if (post && p == "/consoles") return hangConsoles(world, req);
  if (get && p == "/devices") {
    std::lock_guard lock(world.mu);
    json all = json::array();
    for (const auto& d : world.devices) all.push_back(describe(*d));
    return jsonReply(all);
  }
  // Both paths need the same lookup: "/device" returns the full description and "/control" just
  // the device's control log.
  if (get && (p == "/device" || p == "/control")) {
    std::lock_guard lock(world.mu);
    Device* d = lookup(world, req);
    if (!d) return failure(404, "no such device");
    return jsonReply(p == "/device" ? describe(*d) : json(d->controlLog));
  }
  if (post && p == "/device") return changeDevice(world, adb, req);
  if (post && p == "/video") return controlVideo(world, req);
  if (post && p == "/serverline") return serverLine(world, req);
  if (post && p == "/console") return console(world, req);
  if (post && p == "/emulator") return powerEmulator(world, req);
  return {404, "text/plain", {}, "404 page not found\n"};
}

}  // namespace devicesim
