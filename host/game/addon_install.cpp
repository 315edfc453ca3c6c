/*
 * Unpacks a package into a temporary folder and swaps it in for the installed add-on by renaming.
 * fnpInstall opens the in-memory zip, and Unpacker filters its entries through acceptedName and
 * writes them under a running byte count; only a package with the expected table of contents
 * reaches the swap. The old add-on moves to the backup folder first and is moved back if the new
 * one cannot take its place. Two installs must not run on one root at once, since they share that
 * backup folder.
 */
#include "game/addon_install.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "archive/zip_reader.h"
#include "base/strings.h"
#include "game/addon_version.h"
#include "game/game_times.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"

namespace host {

namespace {

constexpr const char* kTocName = "Fernpost/Fernpost.toc";

// Removes the temporary folder on every way out of the install.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { platform::removeTree(path); }
};

// The entry's name with backslashes as slashes, or nothing when it must not be written.
std::optional<std::string> acceptedName(const archive::ZipEntry& e) {
  std::string name = e.name;
  // Done before the checks, so "Fernpost\a.lua" passes the prefix test as "Fernpost/a.lua".
  std::replace(name.begin(), name.end(), '\\', '/');
  // Two points are refused anywhere in the name, so a harmless "Fernpost/a..b.lua" is passed over
  // too.
  if (!startsWith(name, "Fernpost/") || contains(name, "..")) return std::nullopt;
  // On Windows a colon can name a drive or an alternate data stream, and a NUL would cut the name
  // short in system calls.
  if (e.isLink() || name.find('\0') != std::string::npos || name.find(':') != std::string::npos) return std::nullopt;
  return name;
}

// Serves one package: unpacked_ adds up over all its entries, and zip_ is a reference, so the
// reader must outlive this object.
class Unpacker {
 public:
  Unpacker(archive::ZipReader& zip, std::string folder) : zip_(zip), folder_(std::move(folder)) {}

  // Writes every accepted entry; sawToc tells whether the table of contents was among them.
  Error run(bool& sawToc) {
    // Counts every entry, even those to be passed over, before anything is written.
    if (zip_.entries().size() > gameTimes().entriesMax)
      return Error(fmt::format("壓縮檔項目太多（{}）", zip_.entries().size()));
    for (const auto& e : zip_.entries()) {
      auto name = acceptedName(e);
      if (!name) continue;
      bool dir = name->back() == '/';
      std::string trimmed = dir ? name->substr(0, name->size() - 1) : *name;
      auto dest = archive::entryPath(folder_, trimmed);  // refuses absolute and empty-element names too
      if (!dest.ok()) continue;
      if (dir) {
        if (Error err = platform::makeDirs(dest.value)) return err;
        continue;
      }
      if (*name == kTocName) sawToc = true;
      // A zip need not list its folders, so the parent is made for each file.
      if (Error err = platform::makeDirs(platform::dirName(dest.value))) return err;
      if (Error err = writeEntry(e, dest.value)) return err;
    }
    return Error();
  }

 private:
  Error writeEntry(const archive::ZipEntry& e, const std::string& dest) {
    auto out = platform::openForWrite(dest);
    if (!out.ok()) return out.err;
    const std::uint64_t cap = gameTimes().unpackMax;
    Error err = zip_.extract(e, [&](std::string_view piece) {
      // Since unpacked_ never exceeds cap, the subtraction cannot wrap. With a cap of 100 and 90
      // bytes written, a piece of 10 passes and one of 11 fails.
      if (piece.size() > cap - unpacked_) return Error(fmt::format("壓縮檔解開超過 {} 位元組", cap));
      unpacked_ += piece.size();
      return out.value->write(piece);
    });
    // The file is closed even after a failed extract; the earlier error wins, and a failure seen
    // only on closing is still reported.
    Error closed = out.value->close();
    return err ? err : closed;
  }

  archive::ZipReader& zip_;
  std::string folder_;
  std::uint64_t unpacked_ = 0;
};

}  // namespace

std::string fnpTempName(unsigned long long unixNanos) {
  std::string digits;
  // The digits come out lowest first: 37 gives "1" and then "1", so "11". The body runs at least
  // once, so 0 gives "0".
  do {
    digits += "0123456789abcdefghijklmnopqrstuvwxyz"[unixNanos % 36];
    unixNanos /= 36;
  } while (unixNanos);
  std::reverse(digits.begin(), digits.end());
  return ".fnp_new_" + digits;
}

Error fnpInstall(const std::string& root, const std::string& package) {
  std::string addons = fnpAddOnsDir(root);
  if (Error err = platform::makeDirs(addons)) return err;
  auto zip = archive::ZipReader::open(archive::memorySource(package));
  if (!zip.ok()) return zip.err;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // The folder sits beside its destination, so the new add-on is moved in by a rename, not a copy.
  RemoveOnExit temp{platform::joinPath(
      addons, fnpTempName(static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())))};
  if (Error err = platform::removeTree(temp.path)) return err;
  if (Error err = platform::makeDirs(temp.path)) return err;
  bool sawToc = false;
  if (Error err = Unpacker(*zip.value, temp.path).run(sawToc)) return err;
  // Up to this point the installed add-on has not been touched.
  if (!sawToc) return Error("壓縮檔裡沒有 Fernpost.toc");

  std::string addon = fnpAddonDir(root), backup = fnpBackupDir(root);
  bool movedOld = platform::fileExists(addon);
  if (movedOld) {
    // The previous backup has to go first, as a rename onto a non-empty folder would fail.
    platform::removeTree(backup);
    if (Error err = platform::renameFile(addon, backup)) return Error(fmt::format("舊版搬不走（{}）", err.text()));
  }
  if (Error err = platform::renameFile(platform::joinPath(temp.path, "Fernpost"), addon)) {
    // Puts the old add-on back; the error returned still tells why the new one could not be moved
    // in.
    if (movedOld) platform::renameFile(backup, addon);
    return err;
  }
  return Error();
}

}  // namespace host
