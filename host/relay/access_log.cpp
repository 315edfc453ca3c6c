#include "relay/access_log.h"

#include <cstdio>

#include "base/strings.h"
#include "net/http.h"
#include "platform/local_time.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "relay/phones.h"
#include "relay/relay_conf.h"

namespace host {

std::vector<accessRec> accessList;

namespace {

// Opens access.log for appending; created for the owner alone when missing.
std::FILE* openAccessLog(const std::string& path) { return platform::openPrivateFile(path, "ab"); }

}  // namespace

std::string accessLabel(const std::string& path, const std::string& deviceIndex) {
  if (path == "/ws") return deviceIndex.empty() ? "看模擬器" : "看模擬器 #" + deviceIndex;
  if (path == "/wsdesk") return "看整台電腦";
  if (path == "/api/power") return "開關機";
  if (path == "/api/reboot") return "重新開機電腦";
  if (path == "/api/push") return "傳檔到模擬器";
  if (path == "/api/upload") return "傳檔到電腦";
  if (path == "/api/pull") return "從這裡拿檔案";
  return {};
}

std::string accessTime(std::chrono::system_clock::time_point t) {
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(t));
  char buf[32];
  // tm_mon counts from 0, so March, stored as 2, is printed as 03.
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

std::string accessLogPath() { return platform::joinPath(relayConfDir(), "access.log"); }

void logAccess(const net::Request& r) {
  std::string label = accessLabel(r.path(), r.path() == "/ws" ? r.query("i") : std::string());
  if (label.empty()) return;
  accessRec rec{accessTime(std::chrono::system_clock::now()), phoneName(r.query("k")), std::move(label)};
  {
    std::lock_guard lock(phoneMu);
    accessList.push_back(rec);
    if (accessList.size() > accessLimit) accessList.erase(accessList.begin(), accessList.end() - accessLimit);
  }
  std::FILE* f = openAccessLog(accessLogPath());
  if (!f) return;
  // One record a line, tab-separated: a phone's name is the phone's to choose, so its controls are written out.
  std::string line = rec.Time + "\t" + escapeControls(rec.Phone) + "\t" + rec.What + "\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace host
