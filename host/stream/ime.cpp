#include "stream/ime.h"

#include <chrono>

#include "base/context.h"
#include "base/json.h"
#include "core/adb.h"
#include "stream/session.h"
#include "stream/timing.h"

namespace host {

bool parseIME(std::string_view report) {
  bool shown = report.find("mInputShown=true") != std::string_view::npos;
  const std::string_view attr = "mCurrentTextBoxAttribute:";
  size_t at = report.find(attr);
  if (at == std::string_view::npos) return shown;
  const std::string_view marker = "inputType=0x";
  size_t type = report.find(marker, at);
  if (type == std::string_view::npos || type - at >= 120) return shown;
  std::string_view value = report.substr(type + marker.size());
  size_t cut = value.find_first_of(" \r\n", 1);
  if (cut != std::string_view::npos) value = value.substr(0, cut);
  if (!value.empty() && value != "0") return true;
  return shown;
}

std::string parseFgPkg(std::string_view report) {
  for (std::string_view marker : {"mCurrentFocus=", "mFocusedApp="}) {
    size_t at = report.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view line = report.substr(at);
    size_t end = line.find_first_of("\r\n");
    if (end != std::string_view::npos && end > 0) line = line.substr(0, end);
    size_t slash = line.rfind('/');
    if (slash == std::string_view::npos || slash == 0) continue;
    size_t start = line.find_last_of(" {", slash - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view candidate = line.substr(start, slash - start);
    if (candidate.find('.') != std::string_view::npos) return std::string(candidate);
  }
  return "";
}

namespace {
AdbOutput query(const std::vector<std::string>& args) {
  return adbCtx(Context::withTimeout(Context::background(), std::chrono::seconds(2)), args);
}
}  // namespace

imeState queryIME(const std::string& serial) {
  AdbOutput out = query({"-s", serial, "shell", "dumpsys", "input_method"});
  if (out.err) return {};
  return {parseIME(out.out), true};
}

fgPkgState queryFgPkg(const std::string& serial) {
  AdbOutput out = query({"-s", serial, "shell", "dumpsys", "window", "windows"});
  if (out.err) return {};
  return {parseFgPkg(out.out), true};
}

std::string imeMessage(bool on, const std::string& pkg) {
  return jsonWrite(Json{{"t", "ime"}, {"on", on}, {"pkg", pkg}});
}

void session::watchIME() {
  auto self = shared_from_this();
  bool previous = false;
  std::string lastPkg;
  std::uint64_t polls = 0;
  while (!closed.waitFor(streamTimes().imePoll)) {
    {
      std::lock_guard lock(mu);
      if (viewers.empty()) continue;
    }
    imeState ime = queryIME(serial());
    if (!ime.ok) continue;
    ++polls;
    std::string pkg = lastPkg;
    if (polls % 5 == 1) {
      fgPkgState fg = queryFgPkg(serial());
      if (fg.ok) pkg = fg.pkg;
    }
    {
      std::lock_guard lock(mu);
      imeOn = ime.on;
      fgPkg = pkg;
    }
    if (ime.on != previous) broadcastText(imeMessage(ime.on, pkg));
    if (pkg != lastPkg) {
      broadcastText(jsonWrite(Json{{"t", "fg"}, {"pkg", pkg}}));
      lastPkg = pkg;
    }
    previous = ime.on;
  }
}

}  // namespace host
