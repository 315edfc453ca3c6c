// adb: a stand-in for the Android Debug Bridge client, for the commands the host runs, speaking to the device
// simulator's ADB server. Test equipment: the real Windows client cannot be had on the test machine.
#include <cstdlib>
#include <string>
#include <vector>

#include "standins/adb/commands.h"
#include "standins/adb/output.h"
#include "standins/program_env.h"

int main(int argc, char** argv) {
  using namespace devicesim::standin;
  useBinaryOutput();
  std::vector<std::string> args = utf8Arguments(argc, argv);
  int port = 5037;
  const char* envSerial = std::getenv("ANDROID_SERIAL");
  std::string serial = envSerial ? envSerial : "";
  size_t i = 0;
  for (; i < args.size(); ++i) {
    if ((args[i] == "-P" || args[i] == "-s") && i + 1 < args.size()) {
      (args[i] == "-P" ? void(port = std::atoi(args[i + 1].c_str())) : void(serial = args[i + 1]));
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-l") {
      writeErr("adb: unknown option " + args[i] + "\n");
      return 1;
    } else {
      break;
    }
  }
  AdbClient client(port, serial);
  return runCommand(client, {args.begin() + static_cast<std::ptrdiff_t>(i), args.end()});
}
