#include "core/devlist.h"

#include <algorithm>
#include <thread>

#include "base/json.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/deadlines.h"
#include "emulators/adbswitch.h"
#include "emulators/ld.h"
#include "emulators/phones.h"

namespace host {

namespace {

Json itemJson(const item& it) {
  Json j{{"i", it.I}, {"name", it.Name}, {"on", it.On}, {"ag", it.Ag}, {"agV", it.AgV}};
  if (it.NeedAdb) j["needAdb"] = true;
  if (it.Phone) j["phone"] = true;
  return j;
}

}  // namespace

item probeDevice(const deviceFields& dev, const linkStates& before) {
  bool reachable = false;
  if (dev.Phone) {
    reachable = true;
  } else if (dev.LDRunning || !dev.LDSeen) {
    auto ctx = Context::withTimeout(Context::background(), deadlines().adbList);
    reachable = connectSucceeded(adbCtx(ctx, {"connect", dev.Serial}).out);
    // "already connected" says nothing of a link that is offline: every stream on it would fail. A connect
    // may have brought it back, so ADB is asked once more, within the same deadline.
    auto listed = before.find(dev.Serial);
    if (reachable && listed != before.end() && listed->second != "device")
      reachable = trimSpace(adbCtx(ctx, {"-s", dev.Serial, "get-state"}).out) == "device";
  }
  item it;
  it.I = dev.Index;
  it.Name = dev.Name;
  it.On = reachable || dev.LDRunning;
  it.Ag = it.AgV = reachable;
  it.NeedAdb = dev.LDSeen && ensureAdb(dev);
  it.Phone = dev.Phone;
  return it;
}

void handleList(net::Response& w, net::Request&) {
  refreshFromLD();
  const linkStates states = refreshPhones();
  auto devs = allDevs();
  std::sort(devs.begin(), devs.end(), [](const auto& a, const auto& b) { return a.fields.Index < b.fields.Index; });
  std::vector<item> items(devs.size());
  std::vector<std::jthread> probes;  // a probe that cannot start fails the request; those started are joined
  probes.reserve(devs.size());
  for (size_t i = 0; i < devs.size(); ++i)
    probes.emplace_back([&, i] { items[i] = probeDevice(devs[i].fields, states); });
  for (auto& t : probes) t.join();
  Json list = Json::array();
  for (const auto& it : items) list.push_back(itemJson(it));
  net::replyJson(w, jsonWrite(Json{{"ok", true}, {"list", list}}) + "\n");
}

}  // namespace host
