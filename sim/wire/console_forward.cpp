/*
 * Finds a running simulator through its settings file and has it run a console program. The
 * control port read from that file receives a JSON POST to /console; the reply's body is the
 * program's output and a header carries its exit code. Failures come back as text in error with
 * exit code 1.
 */
#include "wire/console_forward.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "wire/http_client.h"

namespace devicesim {

namespace fs = std::filesystem;

fs::path findSettingsFile(const fs::path& start) {
  std::error_code ec;
  for (fs::path dir = fs::absolute(start, ec); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / kSettingsFileName, ec)) return dir / kSettingsFileName;
    // The root folder is its own parent, so without this check the climb would never end.
    if (dir == dir.parent_path()) break;
  }
  return {};
}

ForwardedRun forwardConsoleRun(const std::string& program, const fs::path& settingsFile,
                               const std::vector<std::string>& args) {
  std::ifstream in(settingsFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that is missing, empty or malformed gives a value that is not an object, so one check
  // covers them all.
  auto settings = nlohmann::json::parse(text.str(), nullptr, false);
  if (!settings.is_object() || !settings.contains("control_port") || !settings["control_port"].is_number_integer())
    return {"", 1, "the device simulator is not running (no " + settingsFile.string() + ")"};
  nlohmann::json call = {{"program", program}, {"args", args}};
  HttpResult result = httpRequest(settings["control_port"].get<int>(), "POST", "/console", call.dump());
  // A failed exchange fills error and a refusal by the server fills body, so joining them shows
  // the one that applies.
  if (result.status != 200) return {"", 1, "the device simulator did not answer: " + result.error + result.body};
  auto code = result.headers.find("X-Exit-Code");
  // A reply without the header counts as exit code 0.
  return {std::move(result.body), code == result.headers.end() ? 0 : std::atoi(code->second.c_str()), ""};
}

}  // namespace devicesim
