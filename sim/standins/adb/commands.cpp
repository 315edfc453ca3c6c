/*
 * Looks up the first word of an adb run in a table and hands the whole argument list to one
 * handler, which checks its words, builds a service string for the server and turns the outcome
 * into an exit code. Host services mostly go through AdbClient::query and print one string; device
 * services open a stream whose bytes are copied out as they arrive. Handlers receive the command
 * word itself as args[0], so their operands start at args[1].
 */
#include "standins/adb/commands.h"

#include <algorithm>
#include <map>

#include "standins/adb/output.h"
#include "standins/program_env.h"

namespace devicesim::standin {

namespace {

using Args = std::vector<std::string>;

int failWith(const std::string& error) {
  writeErr("error: " + error + "\n");
  return 1;
}

int usage(const std::string& text) {
  writeErr("adb: usage: " + text + "\n");
  return 1;
}

// A host service answering one string, printed with a line feed as the real client's query commands do.
int queryCommand(AdbClient& client, const std::string& service) {
  std::string result, error;
  if (!client.query(service, &result, &error)) return failWith(error);
  writeOut(result + "\n");
  return 0;
}

// Joins the words from index from with single spaces. For {"exec-out", "echo", "a b"} and from 1,
// quoteEach gives echo 'a b' and keeps two words for the device's shell; without it the result is
// echo a b, which the shell splits into three.
std::string joined(const Args& args, size_t from, bool quoteEach) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    if (!quoteEach || i == from) {
      out += args[i];
      continue;
    }
    out += shellQuoted(args[i]);
  }
  return out;
}

int version(AdbClient&, const Args&) {
  writeOut("Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\nInstalled as " + selfPath() + "\n");
  return 0;
}

int startServer(AdbClient& client, const Args&) {
  std::string result, error;
  // The version string is thrown away; only the success of the query decides the exit code.
  return client.query("host:version", &result, &error) ? 0 : failWith(error);
}

int devices(AdbClient& client, const Args& args) {
  bool longListing = args.size() == 2 && args[1] == "-l";
  if (args.size() > 2 || (args.size() == 2 && !longListing)) return usage("adb devices [-l]");
  std::string result, error;
  // Asked before the heading is printed, so that a failed version query leaves standard output
  // empty. The comma expression prints the message and then yields 1.
  if (!client.query("host:version", &result, &error))
    return writeErr("adb: failed to check server version: " + error + "\n"), 1;
  writeOut("List of devices attached\n");
  return queryCommand(client, longListing ? "host:devices-l" : "host:devices");
}

int connect(AdbClient& client, const Args& args) {
  if (args.size() != 2) return usage("adb connect HOST[:PORT]");
  return queryCommand(client, "host:connect:" + args[1]);
}

int disconnect(AdbClient& client, const Args& args) {
  if (args.size() > 2) return usage("adb disconnect [HOST[:PORT]]");
  // Without an address the service ends right after its last colon.
  return queryCommand(client, "host:disconnect:" + (args.size() == 2 ? args[1] : std::string()));
}

int reconnect(AdbClient& client, const Args& args) {
  if (args.size() != 2 || args[1] != "offline") return usage("adb reconnect offline");
  return queryCommand(client, "host:reconnect-offline");
}

int getState(AdbClient& client, const Args&) { return queryCommand(client, client.hostPrefix() + "get-state"); }

int shell(AdbClient& client, const Args& args) {
  if (args.size() < 2) return usage("adb shell COMMAND (this stand-in runs no interactive shell)");
  // Like ssh, the words are joined unquoted; the device's shell splits them again.
  return shellCommand(client, joined(args, 1, false));
}

int execOut(AdbClient& client, const Args& args) {
  // An exit status holds eight bits, so the real client's -1 appears as 255.
  if (args.size() < 2) return usage("adb exec-out command");
  // The first word is sent as it is, every further one single-quoted.
  return rawShell(client, "exec:" + joined(args, 1, true), 255);
}

// "forward tcp:0 tcp:5555" sends "forward:tcp:0;tcp:5555" after the host prefix, and "forward
// --remove tcp:6000" sends "killforward:tcp:6000". The removal test must come first because both
// forms have three words.
int forward(AdbClient& client, const Args& args) {
  std::string service;
  if (args.size() == 3 && args[1] == "--remove") {
    service = "killforward:" + args[2];
  } else if (args.size() == 3) {
    service = "forward:" + args[1] + ";" + args[2];
  } else {
    return usage("adb forward LOCAL REMOTE | adb forward --remove LOCAL");
  }
  std::string error;
  // connect reads the first status itself, so the readStatus below takes the second one from the
  // same stream.
  auto connection = client.connect(client.hostPrefix() + service, &error);
  if (!connection) return writeErr("adb: error: " + error + "\n"), 1;
  // The first status says the device was found, the second that the forward was set up.
  if (!connection->readStatus(&error)) return writeErr("adb: error: " + error + "\n"), 1;
  // With tcp:0 the server picks a free port and sends its number after the second status. In the
  // removal form args[1] is "--remove", so nothing more is read.
  if (args[1] == "tcp:0") {
    std::string port;
    if (connection->readString(&port)) writeOut(port + "\n");
  }
  return 0;
}

}  // namespace

std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'. An empty word becomes '' and still counts
  // as an argument.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int shellCommand(AdbClient& client, const std::string& command) {
  std::string error;
  std::vector<std::string> features = client.features(&error);
  // An empty list is a valid answer that leads to the raw shell, so failure is told by the error
  // text and not by the list.
  if (!error.empty()) return failWith(error);
  if (std::find(features.begin(), features.end(), "shell_v2") != features.end())
    return protocolShell(client, "shell,v2,raw:" + command);
  return rawShell(client, "shell:" + command, 1);
}

int rawShell(AdbClient& client, const std::string& service, int failureCode) {
  std::string error;
  auto connection = client.deviceService(service, &error);
  // failWith is called for its message; its own 1 is dropped and failureCode is returned.
  if (!connection) return failWith(error), failureCode;
  char buf[65536];
  while (size_t n = connection->stream().readSome(buf, sizeof buf)) writeOut(std::string_view(buf, n));
  return 0;
}

int runCommand(AdbClient& client, const std::vector<std::string>& args) {
  using Command = int (*)(AdbClient&, const Args&);
  // Built once, on the first call. Handlers share one signature, even those that ignore the client
  // or the arguments, so that they fit this map.
  static const std::map<std::string, Command> commands = {
      {"version", version},         {"start-server", startServer}, {"devices", devices},
      {"connect", connect},         {"disconnect", disconnect},    {"reconnect", reconnect},
      {"get-state", getState},      {"shell", shell},              {"exec-out", execOut},
      {"forward", forward},         {"push", pushCommand},         {"install", installCommand}};
  // Must precede the lookup, which reads args[0].
  if (args.empty()) return usage("adb [-P PORT] [-s SERIAL] COMMAND...");
  auto found = commands.find(args[0]);
  if (found == commands.end()) {
    writeErr("adb: unknown command " + args[0] + "\n");
    return 1;
  }
  return found->second(client, args);
}

}  // namespace devicesim::standin
