/*
 * Checks a web page in a real browser by running a Node script as a child process and turning its
 * output into a PageRun. The step builders make small JSON objects, which runPage passes in order
 * as one argument. The script's report is read from the last line of its standard output, and
 * browserMissing tells beforehand what the run would lack.
 */
#include "posix/page_check.h"

#include <chrono>

#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

namespace {

// Set for this file alone by tests/CMakeLists.txt.
const std::string kBrowserDir = CORVANE_BROWSER_TEST_DIR;
const std::string kChromium = "/usr/bin/chromium";

// Items that are not strings keep their JSON text, so 5 becomes "5"; a value that is not an array
// gives an empty list.
std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  if (list.is_array())
    for (const auto& s : list) out.push_back(s.is_string() ? s.get<std::string>() : s.dump());
  return out;
}

}  // namespace

// Names the first prerequisite not found; an empty result means the checks passed.
std::string browserMissing() {
  if (platform::findOnPath("node").empty()) return "node is not installed";
  if (!platform::fileExists(kChromium)) return kChromium + " is not installed";
  if (!platform::fileExists(kBrowserDir + "/node_modules/playwright-core/package.json"))
    return "no node_modules in " + kBrowserDir + " (npm ci --prefix tests/browser)";
  return "";
}

namespace step {
Json open(const std::string& url) { return Json{{"open", url}}; }
Json click(const std::string& buttonText) { return Json{{"click", buttonText}}; }
Json fill(const std::string& selector, const std::string& value) { return Json{{"fill", selector}, {"value", value}}; }
Json waitText(const std::string& text) { return Json{{"waitText", text}}; }
Json text(const std::string& selector) { return Json{{"text", selector}}; }
}  // namespace step

PageRun runPage(const std::string& url, const std::vector<Json>& steps) {
  PageRun run;
  platform::ProcessSpec cmd;
  cmd.program = platform::findOnPath("node");
  cmd.args = {kBrowserDir + "/page_check.js", url, Json(steps).dump()};
  // Keeps error output apart, so it cannot land after the report line in the text that is parsed.
  cmd.output = platform::OutputMode::Separate;
  // Each step gives up after 10 s on its own; this only catches a browser that hangs.
  auto done = platform::runProcess(cmd, std::chrono::seconds(120));
  if (!done.ok()) {
    run.error = "cannot start node: " + done.err.text();
    return run;
  }
  run.report = done.value.out + done.value.err;
  const std::string& out = done.value.out;
  // Trailing newlines are skipped first: in "note\n{}\n" end is the closing brace and begin the
  // newline after "note", so "{}" is parsed. With no earlier newline the text is taken from 0.
  size_t end = out.find_last_not_of('\n');
  size_t begin = end == std::string::npos ? std::string::npos : out.rfind('\n', end);
  auto report = jsonRead(end == std::string::npos ? "" : out.substr(begin == std::string::npos ? 0 : begin + 1));
  if (!report.ok() || !report.value.is_object()) {
    // The timeout matters only when no report can be read; one printed before the limit is still
    // used.
    run.error = done.value.timedOut ? "the browser did not finish" : "no report from page_check.js";
    return run;
  }
  const Json& r = report.value;
  // Missing keys take defaults, so a report without "ok" counts as failed.
  run.ok = r.value("ok", false);
  run.error = r.value("error", "");
  run.failedStep = r.value("step", -1);
  run.url = r.value("url", "");
  run.texts = strings(r.value("texts", Json::array()));
  run.scriptErrors = strings(r.value("errors", Json::array()));
  run.pageText = r.value("page", "");
  return run;
}

}  // namespace host::test
