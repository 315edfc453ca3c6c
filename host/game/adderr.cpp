#include "game/adderr.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "game/adderr_parse.h"
#include "game/game_files.h"
#include "game/game_times.h"
#include "game/wow_roots.h"
#include "net/http_client.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "relay/relay_state.h"

namespace host {

namespace {

std::string statePath() { return gameFile("adderr_state.json"); }

void saveSentErrors(const std::set<std::string>& sent) {
  Json doc = Json::object();
  for (const auto& key : sent) doc[key] = true;  // a std::set walks in sorted order
  // A failed save is only logged: the keys stay in memory, so repeats are possible only after a
  // restart.
  if (Error err = replaceFile(statePath(), jsonWrite(doc))) logLine(err.text());
}

// root/WTF/Account/*/SavedVariables/Fernpost.lua, account folders in name order.
std::vector<std::string> savedVariableFiles(const std::string& root) {
  std::vector<std::string> out;
  std::string accounts = platform::joinPath(platform::joinPath(root, "WTF"), "Account");
  auto entries = platform::listDir(accounts);
  // A root without an Account folder gives no files and is no error.
  if (!entries.ok()) return out;
  std::vector<std::string> names;
  for (const auto& e : entries.value) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  // The paths are not checked here; addErrPass skips those it cannot stat.
  for (const auto& name : names)
    out.push_back(platform::joinPath(
        platform::joinPath(platform::joinPath(accounts, name), "SavedVariables"), "Fernpost.lua"));
  return out;
}

std::string reportURL(std::string base) {
  // One trailing slash is dropped, so the join below gives no double slash.
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/api/adderr";
}

// Posts one file's new records; true when the relay stored them.
bool post(const relayConf& relay, const std::vector<addErr>& items) {
  net::HttpCall call;
  call.method = "POST";
  call.url = reportURL(relay.Relay);
  call.headers["Content-Type"] = "application/json";
  // The host id is known to every paired phone; the secret is what shows the report is this PC's.
  call.headers["Authorization"] = "Bearer " + relay.Secret;
  call.body = addErrReport(relay.HostID, items);
  call.timeout = gameTimes().reportLimit;
  auto got = net::httpDo(call);
  return got.ok() && got.value.status == 200;
}

}  // namespace

std::string addErrOffPath() { return gameFile("adderr_off"); }

bool addErrEnabled() { return !platform::statPath(addErrOffPath()).ok(); }

std::set<std::string> loadSentErrors() {
  std::set<std::string> sent;
  auto text = platform::readFile(statePath());
  if (!text.ok()) return sent;
  auto doc = jsonRead(text.value);
  // Damaged state counts as empty, which lets records already accepted be posted again.
  if (!doc.ok() || !doc.value.is_object()) return sent;
  for (const auto& [key, value] : doc.value.items()) sent.insert(key);
  return sent;
}

int addErrPass(addErrMemory& memory) {
  if (!addErrEnabled()) return 0;
  relayConf relay = relayCurrent();
  // Leaving before any file is marked as seen means nothing is missed once a host id exists.
  if (relay.HostID.empty()) return 0;
  int accepted = 0;
  for (const auto& root : knownWowRoots()) {
    for (const auto& path : savedVariableFiles(root)) {
      auto info = platform::statPath(path);
      if (!info.ok()) continue;
      auto seen = memory.seenMods.find(path);
      // Compared for equality, not for newer, so a file put back with an older time is read again.
      if (seen != memory.seenMods.end() && seen->second == info.value.modifiedNs) continue;
      // Remembered before the post: a refused report is sent again only once the file changes.
      memory.seenMods[path] = info.value.modifiedNs;
      auto text = platform::readFile(path);
      if (!text.ok()) continue;
      std::vector<addErr> fresh;
      // Two records with the same key in one file both pass, since sent grows only after the post.
      for (auto& rec : parseAddErr(text.value))
        if (rec.OK == 1 && !memory.sent.count(rec.key())) fresh.push_back(std::move(rec));
      if (fresh.empty() || !post(relay, fresh)) continue;
      logf("插件錯誤回報：送出 {} 筆（{}）", fresh.size(), path);
      for (const auto& rec : fresh) memory.sent.insert(rec.key());
      // Saved after each file, so a later stop loses no key already accepted.
      saveSentErrors(memory.sent);
      accepted += static_cast<int>(fresh.size());
    }
  }
  return accepted;
}

void addErrLoop() {
  addErrMemory memory;
  memory.sent = loadSentErrors();
  while (true) {
    // seenMods starts empty, so the first pass, one period after the start, reads every file and
    // relies on sent alone to hold back old records.
    std::this_thread::sleep_for(gameTimes().reportEvery);
    addErrPass(memory);
  }
}

}  // namespace host
