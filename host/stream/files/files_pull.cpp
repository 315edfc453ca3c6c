/*
 * Sends one file as a download, from a folder of this computer or, through adb, from a device. The
 * handler passes the requested name through safeName first, then picks the source by the desk
 * parameter. A device file is not stored here on the way: the output of cat is passed on in chunks
 * while a helper thread empties the child's error pipe.
 */
#include <thread>
#include <vector>

#include "base/strings.h"
#include "core/adb.h"
#include "core/registry.h"
#include "core/shell_quote.h"
#include "net/file_serve.h"
#include "net/safe_name.h"
#include "platform/process.h"
#include "platform/system.h"
#include "stream/files/files.h"

namespace host {

namespace {

constexpr size_t kPullChunk = 262144;  // 256 KiB

void pullFromDesk(net::Response& w, net::Request& r, const std::string& name) {
  auto dirs = deskDirs();
  // The client sends a label that must match a known folder, so it cannot name a folder path of
  // its own.
  auto folder = dirs.find(r.query("dir"));
  if (folder == dirs.end()) {
    net::replyText(w, 400, "bad dir");
    return;
  }
  serveFile(w, r, platform::joinPath(folder->second, name));
}

void pullFromDevice(net::Response& w, net::Request& r, const std::string& name) {
  auto dev = getDev(deviceIndexParam(r.query("i")));
  auto folder = phoneDirs().find(r.query("dir"));
  if (!dev || folder == phoneDirs().end()) {
    net::replyText(w, 400, "bad");
    return;
  }
  const std::string& serial = dev->fields.Serial;
  adbRun({"connect", serial});
  std::string quoted = shellQuote(folder->second + "/" + name);
  // The exit status of cat is not looked at later, so a missing file has to be caught here to get
  // a 404 instead of an empty download.
  AdbOutput exists = adbRun({"-s", serial, "shell", "[ -f " + quoted + " ] && echo yes"});
  if (!contains(exists.out, "yes")) {
    net::replyText(w, 404, "沒有這個檔案");
    return;
  }
  platform::ProcessSpec cmd = adb({"-s", serial, "exec-out", "cat " + quoted});
  cmd.output = platform::OutputMode::Separate;  // error text must not end up inside the file
  auto child = platform::startProcess(cmd);
  if (!child.ok() || !child.value->stdoutPipe()) {
    net::replyText(w, 500, "adb");
    return;
  }
  platform::Process& proc = *child.value;
  // Standard error is read out of the way so a talkative child can never block on a full pipe.
  std::jthread drainErr([&proc] {
    char sink[4096];
    if (auto* err = proc.stderrPipe())
      while (true) {
        auto n = err->read(sink, sizeof sink);
        if (!n.ok() || n.value == 0) break;
      }
  });
  w.setHeader("Content-Type", "application/octet-stream");
  std::vector<char> buf(kPullChunk);
  while (true) {
    // A read returns at most 256 KiB and may return less, so a 600 KiB file takes at least three
    // rounds.
    auto got = proc.stdoutPipe()->read(buf.data(), buf.size());
    if (!got.ok() || got.value == 0) break;
    if (w.write(std::string_view(buf.data(), got.value))) {
      // The phone went away: nothing would read the rest, so the child must not run on.
      proc.kill();
      break;
    }
  }
  proc.wait();
  // The thread uses proc by reference, so it must finish before child goes out of scope.
  drainErr.join();
}

}  // namespace

void handlePull(net::Response& w, net::Request& r) {
  std::string name = safeName(r.query("name"));
  if (name.empty()) {
    net::replyText(w, 400, "bad name");
    return;
  }
  w.setHeader("Content-Disposition", "attachment; filename*=UTF-8''" + urlPathEsc(name));
  if (!r.query("desk").empty())
    pullFromDesk(w, r, name);
  else
    pullFromDevice(w, r, name);
}

}  // namespace host
