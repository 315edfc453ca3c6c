#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/system.h"
#include "support/standins.h"

namespace host::test {

// The quick tunnel client stand-in (sim/standins/cloudflared) and what it records of its runs.
struct CloudflaredRun {
  int pid = 0;
  std::vector<std::string> args;
  std::string url;  // the public URL it printed
  int port = 0;     // its edge on 127.0.0.1: requests there reach the --url target with the edge's headers
};

inline std::string cloudflaredStandin() { return standinProgram("cloudflared"); }

// The runs recorded in file (CF_STANDIN_RECORD), oldest first.
inline std::vector<CloudflaredRun> cloudflaredRuns(const std::string& file) {
  std::vector<CloudflaredRun> runs;
  std::string text = platform::readFile(file).value;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = jsonRead(text.substr(start, end - start));
    if (!line.ok()) continue;
    CloudflaredRun run;
    jsonField(line.value, "pid", run.pid);
    jsonField(line.value, "args", run.args);
    jsonField(line.value, "url", run.url);
    jsonField(line.value, "port", run.port);
    runs.push_back(run);
  }
  return runs;
}

// Waits until file holds at least n runs; gives what it holds then.
inline std::vector<CloudflaredRun> waitCloudflaredRuns(const std::string& file, size_t n,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto runs = cloudflaredRuns(file);
  while (runs.size() < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runs = cloudflaredRuns(file);
  }
  return runs;
}

}  // namespace host::test
