#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "platform/system.h"
#include "shell/sys_programs.h"
#include "test_folder.h"

namespace host::test {

// One call a recorded program received.
struct RecordedCall {
  std::string prog;
  std::vector<std::string> args;
};

// Puts the recorder (built beside the tests) in a folder under every system program's name and makes the
// shell take its system programs from there, for the life of the object. Calls are read back with calls();
// exit codes are set with exits() (rules of host/embed/recorder.cpp).
class RecorderFolder {
 public:
  RecorderFolder() {
    const std::string recorder =
        platform::joinPath(platform::dirName(platform::executablePath().value), std::string("recorder") + platform::exeSuffix);
    const std::string bytes = platform::readFile(recorder).value;
    for (const char* name : {"schtasks", "taskkill", "powershell", "cmd", "shutdown", "rundll32", "notepad", "xdg-open"}) {
      std::string path = platform::joinPath(folder_.path(), name + std::string(platform::exeSuffix));
      platform::writeFile(path, bytes);
      platform::markExecutable(path);
    }
    platform::setEnv("CORVANE_RECORDER_DIR", folder_.path());
    setSysProgramFolder(folder_.path());
  }
  ~RecorderFolder() {
    setSysProgramFolder("");
    platform::setEnv("CORVANE_RECORDER_DIR", "");
  }
  RecorderFolder(const RecorderFolder&) = delete;
  RecorderFolder& operator=(const RecorderFolder&) = delete;

  const std::string& path() const { return folder_.path(); }

  // Rules as JSON: [{"prog":"schtasks","has":"Corvane","code":0}, ...].
  void exits(const Json& rules) const { platform::writeFile(platform::joinPath(path(), "exits.json"), rules.dump()); }

  std::vector<RecordedCall> calls() const {
    std::vector<RecordedCall> out;
    std::string text = platform::readFile(platform::joinPath(path(), "calls.jsonl")).value;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      auto line = jsonRead(text.substr(start, end - start));
      if (!line.ok()) continue;
      out.push_back({line.value["prog"].get<std::string>(), line.value["args"].get<std::vector<std::string>>()});
    }
    return out;
  }
  // The calls of one program.
  std::vector<RecordedCall> callsOf(const std::string& prog) const {
    std::vector<RecordedCall> out;
    for (auto& c : calls())
      if (c.prog == prog) out.push_back(c);
    return out;
  }
  void forget() const { platform::removeFile(platform::joinPath(path(), "calls.jsonl")); }

 private:
  TempFolder folder_;
};

// Points the install folder (and the autostart folder on Linux) at a temporary folder while it lives.
class AppHome {
 public:
  AppHome() {
    const char* data = platform::pathSeparator == '/' ? "XDG_DATA_HOME" : "LOCALAPPDATA";
    saved_ = {platform::getEnv(data).value_or(""), platform::getEnv("XDG_CONFIG_HOME").value_or("")};
    platform::setEnv(data, platform::joinPath(folder_.path(), "data"));
    platform::setEnv("XDG_CONFIG_HOME", platform::joinPath(folder_.path(), "config"));
    var_ = data;
  }
  ~AppHome() {
    platform::setEnv(var_, saved_[0]);
    platform::setEnv("XDG_CONFIG_HOME", saved_[1]);
  }
  AppHome(const AppHome&) = delete;
  AppHome& operator=(const AppHome&) = delete;

  std::string path(const std::string& relative) const { return platform::joinPath(folder_.path(), relative); }
  const std::string& root() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::string var_;
  std::vector<std::string> saved_;
};

}  // namespace host::test
