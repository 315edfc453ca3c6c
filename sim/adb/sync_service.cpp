/*
 * Serves file transfers on a connection that has switched to sync mode. serveSync reads an 8-byte
 * header and a path, hands the request to its handler, and repeats until QUIT, a broken connection
 * or a request it cannot continue from. Handlers return whether the connection is still usable,
 * not whether the request succeeded. World::mu is held for file system access but not during
 * network traffic.
 */
#include <algorithm>
#include <cstring>

#include "adb/server.h"
#include "device/world.h"
#include "util/bytes.h"
#include "util/socket.h"
#include "wire/adb_protocol.h"

namespace devicesim {

namespace {

constexpr uint32_t kMaxPath = 1024;

// Returns whether the message was delivered, so a refused request still leaves the connection open
// for the next one.
bool syncFail(int fd, const std::string& message) { return writeAll(fd, syncMessage("FAIL", message)); }

// The argument ends in a decimal mode and is split at the last comma, since a path may contain
// commas: "/sdcard/a,b.txt,33188" gives "/sdcard/a,b.txt" and 33188, octal 0100644. Data is
// gathered in memory and stored only at DONE, so a broken transfer leaves no partial file.
bool receiveFile(World& world, int fd, Device& device, const std::string& sendArg) {
  auto comma = sendArg.rfind(',');
  std::string path = comma == std::string::npos ? sendArg : sendArg.substr(0, comma);
  uint32_t mode = comma == std::string::npos ? 0644 : static_cast<uint32_t>(std::strtoul(sendArg.c_str() + comma + 1, nullptr, 10));
  std::string data;
  for (;;) {
    char bytes[8];
    if (!readExact(fd, bytes, 8)) return false;
    SyncHeader header = parseSyncHeader(bytes);
    uint32_t length = header.value;
    if (header.id == "DATA") {
      // The result is forced to false because the chunk's bytes are still unread and would be
      // taken for the next header.
      if (length > kSyncMaxChunk) return syncFail(fd, "data chunk too large") && false;
      size_t old = data.size();
      data.resize(old + length);
      if (!readExact(fd, data.data() + old, length)) return false;
    } else if (header.id == "DONE") {
      // Reported only after all the data has been read, so the stream is in step for the next
      // request.
      bool isDirectory;
      {
        std::lock_guard lock(world.mu);
        isDirectory = device.fs.isDirectory(path);
        if (!isDirectory) {
          // Taken before the write, which moves data away. In a DONE message the number is the
          // modification time, not a length.
          uint64_t size = data.size();
          device.fs.write(path, std::move(data), mode, length);
          device.pushes.push_back({{"path", FileSystem::normalize(path)}, {"size", size}, {"mode", mode & 07777}});
        }
      }
      if (isDirectory) return syncFail(fd, "couldn't create file: Is a directory");
      return writeAll(fd, syncMessage("OKAY", uint32_t{0}));
    } else {
      return syncFail(fd, "invalid data message");
    }
  }
}

bool sendFile(World& world, int fd, Device& device, const std::string& path) {
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(world.mu);
    // Works on a copy, so later changes to the file do not affect the transfer and the lock is
    // free while sending.
    bytes = device.fs.read(path);
  }
  if (!bytes) return syncFail(fd, "No such file or directory");
  // An empty file skips the loop and is answered with DONE alone.
  for (size_t offset = 0; offset < bytes->size(); offset += kSyncMaxChunk) {
    size_t n = std::min<size_t>(kSyncMaxChunk, bytes->size() - offset);
    if (!writeAll(fd, syncMessage("DATA", std::string_view(*bytes).substr(offset, n)))) return false;
  }
  return writeAll(fd, syncMessage("DONE", uint32_t{0}));
}

bool listDirectory(World& world, int fd, Device& device, const std::string& dir) {
  std::string reply;
  {
    std::lock_guard lock(world.mu);
    // Names and their details are read under one lock, so they belong together. Each entry is 20
    // bytes plus the name, so "a.txt" takes 25.
    for (const std::string& name : device.fs.list(dir)) {
      FileSystem::Stat st = device.fs.stat(dir + "/" + name);
      reply += "DENT";
      appendLE32(reply, st.mode);
      appendLE32(reply, static_cast<uint32_t>(st.size));
      appendLE32(reply, st.mtime);
      appendLE32(reply, static_cast<uint32_t>(name.size()));
      reply += name;
    }
  }
  reply += "DONE";
  // The end mark has the same 20-byte layout as an entry, because the client reads that fixed size
  // before it looks at the id.
  for (int i = 0; i < 4; ++i) appendLE32(reply, 0);
  return writeAll(fd, reply);
}

}  // namespace

void serveSync(World& world, int fd, Device& device) {
  for (;;) {
    char bytes[8];
    if (!readExact(fd, bytes, 8)) return;
    SyncHeader header = parseSyncHeader(bytes);
    const std::string& id = header.id;
    uint32_t length = header.value;
    if (id == "QUIT") return;
    // Checked before the buffer is allocated, as the length comes from the client. For SEND the
    // limit covers the mode suffix too.
    if (length > kMaxPath) {
      syncFail(fd, "path too long");
      return;
    }
    std::string path(length, '\0');
    if (!readExact(fd, path.data(), length)) return;
    world.logRequest("sync:" + id + " " + path);
    bool ok;
    if (id == "STAT") {
      FileSystem::Stat st;
      {
        std::lock_guard lock(world.mu);
        st = device.fs.stat(path);
      }
      std::string reply = "STAT";
      appendLE32(reply, st.mode);
      appendLE32(reply, static_cast<uint32_t>(st.size));
      appendLE32(reply, st.mtime);
      ok = writeAll(fd, reply);
    } else if (id == "SEND") {
      ok = receiveFile(world, fd, device, path);
    } else if (id == "RECV") {
      ok = sendFile(world, fd, device, path);
    } else if (id == "LIST") {
      ok = listDirectory(world, fd, device, path);
    } else {
      syncFail(fd, "unknown sync request " + id);
      return;
    }
    if (!ok) return;
  }
}

}  // namespace devicesim
