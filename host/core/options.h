#pragma once

#include <set>
#include <string>
#include <vector>

namespace host {

// The command-line options. Read once at start, before anything else runs, and only read afterwards (the
// application shell may still set tools and relay before it starts the server).
struct Options {
  bool dev = false;
  bool encReport = false;
  bool elevateSetup = false;
  std::string ldpath = "C:\\LDPlayer\\LDPlayer9";
  std::string only = "7";
  bool nopower = false;
  std::string tools;
  int adbport = 5099;
  std::string listen = "127.0.0.1:8790";
  std::string devices = "7:127.0.0.1:5569";
  int maxfps = 60;
  int bitrate = 6000000;
  int maxconns = 1024;   // open HTTP connections, WebSockets included
  int reqthreads = 64;   // threads that run plain HTTP requests
  std::string relay;
  std::string name;
  std::string relaycfg;
  bool uninstall = false;
  bool uninstallConfirmed = false;

  // Names (without the dash) of the options given on the command line.
  std::set<std::string> given;
  bool wasGiven(const std::string& name) const { return given.count(name) > 0; }

  Options();
};

// The process-wide options.
Options& options();

struct OptionParse {
  enum class Outcome { Ok, Help, Bad };
  Outcome outcome = Outcome::Ok;
  std::string problem;  // for Bad: the line naming the problem
};

// Parses args (everything after the program name) into opts. Parsing stops at the first argument that is not
// an option or after "--".
OptionParse parseOptions(Options& opts, const std::vector<std::string>& args);

// Every option with its type, default and help text.
std::string usageText(const std::string& program);

// Parses the process's arguments into options(); prints usage and ends the process with status 0 for -h and
// -help, or with the problem and status 2 for a bad command line.
void parseCommandLineOrExit(const std::vector<std::string>& args, const std::string& program);

}  // namespace host
