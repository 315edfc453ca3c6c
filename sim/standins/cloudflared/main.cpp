// cloudflared: a stand-in for Cloudflare's tunnel client in quick-tunnel mode, for tests. It records how it
// was started, prints the client's kind of log lines on standard error with a made-up public URL, and plays
// the service's edge on a loopback port that forwards to the --url target.
//
// Environment:
//   CF_STANDIN_RECORD     file to which one JSON line per run is appended: {"pid","args","url","port"}
//   CF_STANDIN_URL_REPEAT how many times the URL banner line is printed (default 1)
//   CF_STANDIN_EXIT_MS    exit (status 0) this many milliseconds after the banner; unset: run until ended
//   CF_STANDIN_LONG_LINE  first print one line of this many bytes
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standins/adb/output.h"
#include "standins/cloudflared/edge.h"
#include "standins/program_env.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

using namespace devicesim::standin;

long envNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atol(value) : fallback;
}

// Four words and a dash between, as the service names its quick tunnels.
std::string tunnelName() {
  static const char* const words[] = {"amber", "basin", "cedar", "delta", "ember", "fjord", "grove", "harbor",
                                      "island", "juniper", "kestrel", "lagoon", "meadow", "nectar", "orchid",
                                      "prairie", "quartz", "river", "summit", "tundra", "upland", "valley",
                                      "willow", "yonder"};
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<size_t> index(0, std::size(words) - 1);
  std::string name;
  for (int i = 0; i < 4; ++i) name += std::string(i ? "-" : "") + words[index(pick)];
  return name;
}

void logLine(const std::string& text) { writeErr("2026-12-15T08:00:00Z INF " + text + "\n"); }

}  // namespace

int main(int argc, char** argv) {
  useBinaryOutput();
  std::vector<std::string> args = utf8Arguments(argc, argv);
  std::string target;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--url") target = args[i + 1];
  if (target.rfind("http://", 0) == 0) target = target.substr(7);

  Edge edge(target);
  const std::string url = "https://" + tunnelName() + ".trycloudflare.com";
  if (const char* record = std::getenv("CF_STANDIN_RECORD")) {
    nlohmann::json line = {{"pid", getpid()}, {"args", args}, {"url", url}, {"port", edge.port()}};
    std::ofstream(pathFromUtf8(record), std::ios::app) << line.dump() << "\n";
  }

  if (long longLine = envNumber("CF_STANDIN_LONG_LINE", 0); longLine > 0)
    writeErr(std::string(static_cast<size_t>(longLine), 'x') + " https://too-long.trycloudflare.com\n");
  writeOut("standard output, which nobody reads\n");
  logLine("Thank you for trying Cloudflare Tunnel. Doing so, without a Cloudflare account, is a quick way to "
          "experiment and try it out. If you intend to use Tunnels in production you should use a pre-created "
          "named tunnel by following: https://developers.cloudflare.com/cloudflare-one/connections/connect-networks/");
  logLine("Requesting new quick Tunnel on trycloudflare.com...");
  logLine("+--------------------------------------------------------------------------------------------+");
  logLine("|  Your quick Tunnel has been created! Visit it at (it may take some time to be reachable):  |");
  for (long i = envNumber("CF_STANDIN_URL_REPEAT", 1); i > 0; --i) logLine("|  " + url + "                    |");
  logLine("+--------------------------------------------------------------------------------------------+");
  logLine("Version 2026.11.1 (Checksum 0000000000000000000000000000000000000000000000000000000000000000)");
  logLine("Registered tunnel connection connIndex=0 connection=0e1f location=tpe01 protocol=quic");

  long exitMs = envNumber("CF_STANDIN_EXIT_MS", -1);
  if (exitMs >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(exitMs));
    std::_Exit(0);
  }
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
