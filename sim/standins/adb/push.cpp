/*
 * Copies a local file to the device over the sync service and builds the push form of install on
 * top of that. A push loads the whole file into memory, then uses one sync connection to ask for
 * the remote path's mode, send the data and wait for the device's verdict. The mode must be known
 * before sending, since a directory changes the path that SEND names. Install pushes to a
 * temporary path, runs pm on it and then asks for its removal, whatever the earlier steps gave.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "standins/adb/commands.h"
#include "standins/adb/output.h"
#include "standins/program_env.h"
#include "util/bytes.h"
#include "wire/adb_protocol.h"

namespace devicesim::standin {

namespace fs = std::filesystem;

namespace {

// File type bits of a Unix mode word, in octal; the permissions sit in the low nine bits.
constexpr uint32_t kDirectoryMode = 0040000;
constexpr uint32_t kRegularMode = 0100000;

struct LocalFile {
  std::string bytes;
  uint32_t mode = 0;
  // Seconds since the Unix epoch; stays 0 when the file's time cannot be read, which does not fail
  // the push.
  uint32_t mtime = 0;
};

bool readLocal(const std::string& name, LocalFile* file, std::string* error) {
  fs::path path = pathFromUtf8(name);
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // fs::status follows symbolic links, so a link to a regular file passes, while a directory is
  // refused with the same message as a missing file.
  if (ec || !fs::is_regular_file(status)) {
    *error = "cannot stat '" + name + "': No such file or directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without the end-of-file bit.
  if (!in && !in.eof()) {
    *error = "cannot read '" + name + "'";
    return false;
  }
  // Permissions 0644 give 0100644.
  file->mode = kRegularMode | (static_cast<uint32_t>(status.permissions()) & 0777);
  auto written = fs::last_write_time(path, ec);
  if (!ec) {
    // The file clock's epoch depends on the library, so the time is converted to the system clock
    // before seconds are counted.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    file->mtime = static_cast<uint32_t>(seconds.count());
  }
  return true;
}

// Reads the reply to STAT: mode, size and time; mode 0 when the path does not exist.
bool remoteMode(ServerConnection& sync, const std::string& path, uint32_t* mode) {
  if (!sync.stream().writeAll(syncMessage("STAT", path))) return false;
  char reply[16];
  // The reply is the four-byte id and three little-endian words; only the first word, the mode, is
  // used.
  if (!sync.stream().readExact(reply, sizeof reply) || std::string_view(reply, 4) != "STAT") return false;
  *mode = readLE32(reply + 4);
  return true;
}

bool sendFile(ServerConnection& sync, const std::string& remote, const LocalFile& file, std::string* error) {
  // The mode travels as decimal text after a comma: 0100644 is sent as 33188.
  std::string out = syncMessage("SEND", remote + "," + std::to_string(file.mode));
  for (size_t offset = 0; offset < file.bytes.size(); offset += kSyncMaxChunk) {
    out += syncMessage("DATA", std::string_view(file.bytes).substr(offset, kSyncMaxChunk));
    // A full chunk and its header exceed this limit and go out at once. A shorter last chunk stays
    // in the buffer and shares a write with DONE; an empty file sends just SEND and DONE.
    if (out.size() >= kSyncMaxChunk) {
      if (!sync.stream().writeAll(out)) break;
      out.clear();
    }
  }
  // DONE carries the modification time in the place where other messages carry a length.
  out += syncMessage("DONE", file.mtime);
  char header[8];
  if (!sync.stream().writeAll(out) || !sync.stream().readExact(header, 8)) {
    *error = "connection lost";
    return false;
  }
  SyncHeader status = parseSyncHeader(header);
  if (status.id == "OKAY") return true;
  std::string message(status.value, '\0');
  // In a FAIL reply the header's value is the length of the text that follows.
  if (status.id != "FAIL" || !sync.stream().readExact(message.data(), message.size())) message = "protocol fault";
  *error = "remote " + message;
  return false;
}

// 1048576 bytes in 0.5 seconds give "2.0 MB/s (1048576 bytes in 0.500s)". A zero duration shows a
// rate of 0.0 instead of dividing by it.
std::string formatRate(size_t bytes, double seconds) {
  char text[128];
  std::snprintf(text, sizeof text, "%.1f MB/s (%zu bytes in %.3fs)",
                seconds > 0 ? static_cast<double>(bytes) / seconds / (1024 * 1024) : 0.0, bytes, seconds);
  return text;
}

// Pushes one local file; prints the real client's summary line. False after printing the error, which the
// real client writes to standard output like its progress lines.
bool pushFile(AdbClient& client, const std::string& local, std::string remote) {
  std::string error;
  // Called for its error alone; the list is not used.
  client.features(&error);
  if (!error.empty()) {
    writeOut("adb: error: failed to get feature set: " + error + "\n");
    return false;
  }
  LocalFile file;
  if (!readLocal(local, &file, &error)) {
    writeOut("adb: error: " + error + "\n");
    return false;
  }
  // Started after the local read, so the printed rate covers connecting, the STAT exchange and the
  // transfer.
  auto start = std::chrono::steady_clock::now();
  auto sync = client.deviceService("sync:", &error);
  if (!sync) {
    writeOut("adb: error: connect failed: " + error + "\n");
    return false;
  }
  uint32_t mode = 0;
  if (!remoteMode(*sync, remote, &mode)) {
    writeOut("adb: error: failed to stat remote object '" + remote + "'\n");
    return false;
  }
  // The mask keeps the file type: 040755 becomes 040000, a directory, so pushing a.txt to /sdcard
  // goes to /sdcard/a.txt. Mode 0, a path that does not exist, leaves the name as given.
  if ((mode & 0170000) == kDirectoryMode) {
    if (remote.back() != '/') remote += '/';
    remote += utf8FromPath(pathFromUtf8(local).filename());
  }
  if (!sendFile(*sync, remote, file, &error)) {
    writeOut("adb: error: failed to copy '" + local + "' to '" + remote + "': " + error + "\n");
    return false;
  }
  // The result is ignored because the device has already confirmed the file.
  sync->stream().writeAll(syncMessage("QUIT", uint32_t{0}));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writeOut(local + ": 1 file pushed, 0 skipped. " + formatRate(file.bytes.size(), seconds) + "\n");
  return true;
}

}  // namespace

int pushCommand(AdbClient& client, const std::vector<std::string>& args) {
  if (args.size() != 3) {
    writeErr("adb: usage: adb push LOCAL REMOTE (one local file)\n");
    return 1;
  }
  return pushFile(client, args[1], args[2]) ? 0 : 1;
}

int installCommand(AdbClient& client, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    writeErr("adb: usage: adb install [-r] PACKAGE\n");
    return 1;
  }
  const std::string& apk = args.back();
  // Without the device feature for streamed install (none offers it here) the real client pushes the file,
  // runs pm on it and removes it, and gives -1 when the push failed.
  std::string error;
  client.features(&error);
  writeOut("Performing Push Install\n");
  std::string onDevice = "/data/local/tmp/" + utf8FromPath(pathFromUtf8(apk).filename());
  // Stays 255, the eight-bit form of -1, unless the push succeeds and pm supplies its own code.
  int result = 255;
  if (pushFile(client, apk, onDevice)) {
    std::string pm = "pm";
    // Stops before the package and starts at the command word, which pm needs too: "install -r
    // /tmp/a.apk" runs pm 'install' '-r' '/data/local/tmp/a.apk'.
    for (size_t i = 0; i + 1 < args.size(); ++i) pm.append(" ").append(shellQuoted(args[i]));
    result = shellCommand(client, pm.append(" ").append(shellQuoted(onDevice)));
  }
  // Reading to the end waits until the device closes the stream. A failure to start rm is printed
  // but does not change the result of the install.
  if (auto rm = client.deviceService("shell:rm " + shellQuoted(onDevice) + " </dev/null", &error))
    rm->stream().readToEnd();
  else
    writeErr("error: " + error + "\n");
  return result;
}

}  // namespace devicesim::standin
