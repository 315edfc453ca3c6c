#include "wine_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/system.h"
#include "posix/free_port.h"

namespace host::test {

namespace fs = std::filesystem;

namespace {

// Makes a real connection and closes it at once, so the host sees a client that sends nothing.
bool accepting(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Keeps the file's own name and replaces an existing copy. The error_code form reports a failure
// instead of throwing, and *error is left alone on success.
bool copyInto(const std::string& file, const std::string& folder, std::string* error) {
  std::error_code ec;
  fs::copy_file(file, fs::path(folder) / fs::path(file).filename(), fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot copy " + file + " to " + folder + ": " + ec.message();
  return !ec;
}

}  // namespace

std::string WineHost::windowsPath(const std::string& linuxPath) {
  // Normalised while it is still a Linux path, then turned round: "/tmp/a/../b.txt" becomes
  // "Z:\tmp\b.txt".
  std::string out = "Z:" + fs::absolute(linuxPath).lexically_normal().string();
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string WineHost::prepareTools(std::string* error) {
  std::string standins = windowsBuild_ + "/standins/";
  std::string shellDir = sim_->root() + "/MuMu/shell";
  // The chain stops at the first failed copy, so *error describes that one and the later files are
  // not copied.
  bool ok = copyInto(standins + "adb.exe", sim_->toolsDir(), error) &&
            copyInto(standins + "ldconsole.exe", sim_->ldPath(), error) &&
            copyInto(standins + "MuMuManager.exe", shellDir, error) &&
            copyInto(standins + "netstat.exe", sim_->binDir(), error) &&
            copyInto(ffmpeg_, sim_->toolsDir(), error);
  // An empty string means failure, which start() tests for.
  return ok ? sim_->toolsDir() : "";
}

bool WineHost::startDisplay(std::string* error) {
  // Kept in a member because the display has to outlive this call, for as long as wine draws on
  // it.
  xvfb_ = test::Xvfb::start("1280x800x24", error);
  if (!xvfb_) return false;
  display_ = xvfb_->display();
  return true;
}

std::unique_ptr<WineHost> WineHost::start(std::string* error) {
  // The constructor is private, so make_unique cannot be used here. Each early return below
  // destroys this object and so runs the cleanup.
  std::unique_ptr<WineHost> w(new WineHost());
  w->windowsBuild_ = platform::getEnv("CORVANE_WINDOWS_BUILD").value_or("");
  w->ffmpeg_ = platform::getEnv("CORVANE_WINDOWS_FFMPEG").value_or("");
  if (!fs::exists(w->windowsBuild_ + "/host.exe") || !fs::exists(w->ffmpeg_)) {
    *error = "set CORVANE_WINDOWS_BUILD to the Windows build folder (with host.exe and standins/) and "
             "CORVANE_WINDOWS_FFMPEG to ffmpeg.exe (scripts/test.sh does both)";
    return nullptr;
  }
  w->sim_ = devicesim::SimulatorProcess::start({"", ""}, error);
  if (!w->sim_) return nullptr;
  std::string tools = w->prepareTools(error);
  if (tools.empty()) return nullptr;

  // A display makes wine's desktop real: GDI capture works on it (it fails without one).
  if (!w->startDisplay(error)) return nullptr;
  // Set in this process, because the wine commands here and in runWindows name no display or
  // prefix of their own.
  platform::setEnv("DISPLAY", w->display_);
  platform::setEnv("WINEPREFIX", w->prefix_.path());
  platform::setEnv("WINEDEBUG", "-all");
  // The host runs netstat from the system folder, as on Windows: the prefix is made first so that the
  // simulated netstat.exe can take the place of wine's own there.
  auto booted = platform::runProcess({.program = "wineboot", .args = {"-i"}, .output = platform::OutputMode::Combined},
                                     std::chrono::minutes(3));
  if (!booted.ok() || booted.value.exitStatus != 0) {
    *error = "wineboot -i failed: " + (booted.ok() ? booted.value.out : booted.err.text());
    return nullptr;
  }
  // The stand-in finds the simulator through the .devicesim.json beside it.
  const std::string system32 = w->prefix_.path() + "/drive_c/windows/system32";
  // Has to follow wineboot, which creates the system32 folder these files go into.
  if (!copyInto(w->windowsBuild_ + "/standins/netstat.exe", system32, error) ||
      !copyInto(w->sim_->root() + "/.devicesim.json", system32, error))
    return nullptr;
  platform::setEnv("WINEDLLOVERRIDES", "netstat.exe=n");  // wine prefers its built-in programs otherwise
  w->port_ = freeLoopbackPort();
  platform::ProcessSpec cmd{.program = "wine",
                            .args = {w->windowsBuild_ + "/host.exe", "-dev", "-tools", windowsPath(tools), "-ldpath",
                                     windowsPath(w->sim_->ldPath()), "-adbport", std::to_string(w->sim_->adbPort()),
                                     "-listen", "127.0.0.1:" + std::to_string(w->port_), "-only=", "-devices="},
                            .output = platform::OutputMode::Combined};
  auto started = platform::startProcess(cmd);
  if (!started.ok()) {
    *error = "cannot start wine: " + started.err.text();
    return nullptr;
  }
  w->host_ = std::move(started.value);
  // The thread holds a plain pointer to the object, so the destructor must join it before the
  // members go. Reading all the time also keeps host.exe from blocking on a full pipe.
  w->logReader_ = std::thread([host = w.get()] {
    char buf[4096];
    while (true) {
      auto n = host->host_->stdoutPipe()->read(buf, sizeof buf);
      if (!n.ok() || n.value == 0) return;
      // Taken after the read, so log() does not have to wait while the host is silent.
      std::lock_guard lock(host->logMu_);
      host->log_.append(buf, n.value);
    }
  });
  // The first start creates the wine prefix, which takes a while on a busy machine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // A connection that succeeds is the sign that the host is ready; it is tried again after 200ms.
  while (!accepting(w->port_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      *error = "host.exe did not listen within 3 minutes; its log:\n" + w->log();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return w;
}

// The order matters. host.exe is killed first, then wineserver ends the other programs and is
// waited for, since a child left over could hold the output pipe open and the reader would never
// see its end. The reader is joined next, then the display closes. The prefix folder is a member,
// so it goes after this body.
WineHost::~WineHost() {
  // Null when start() gave up before wine was launched.
  if (host_) {
    host_->kill();
    host_->wait();
  }
  // Ends what is left in this prefix (adb.exe children, the wine server) before the prefix is removed.
  platform::ProcessSpec stop{.program = "wineserver", .args = {"-k"}, .output = platform::OutputMode::Discard};
  platform::runProcess(stop, std::chrono::seconds(30));
  platform::ProcessSpec wait{.program = "wineserver", .args = {"-w"}, .output = platform::OutputMode::Discard};
  platform::runProcess(wait, std::chrono::seconds(30));
  // Not joinable when start() failed before creating the thread.
  if (logReader_.joinable()) logReader_.join();
  xvfb_.reset();
}

std::string WineHost::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string WineHost::wsUrl(const std::string& target) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + target;
}

std::string WineHost::log() const {
  // Returns a copy made under the lock, as the reader thread may be appending at this moment.
  std::lock_guard lock(logMu_);
  return log_;
}

// A result that is ok says that the program ran, not that it succeeded: callers check exitStatus
// themselves. The limit is two minutes.
Result<platform::RunOutput> WineHost::runWindows(const std::string& exe, const std::vector<std::string>& args,
                                                 bool separateOutput) const {
  platform::ProcessSpec cmd{.program = "wine", .args = {exe}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  // Separate output lets a caller compare standard error on its own.
  cmd.output = separateOutput ? platform::OutputMode::Separate : platform::OutputMode::Combined;
  return platform::runProcess(cmd, std::chrono::minutes(2));
}

}  // namespace host::test
