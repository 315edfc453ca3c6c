/*
 * Puts the ffmpeg tool in place when none is found: ensureFFmpeg tries the sources in order,
 * checks the archive against its SHA-256, unpacks the one entry it needs and renames it to its
 * final name. ffMu is held for the whole run, while ffProgress is atomic, so progress can be read
 * without waiting for a download to end.
 */
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "archive/zip_reader.h"
#include "base/log.h"
#include "crypto/sha256.h"
#include "media/ffmpeg_provision.h"
#include "media/ffmpeg_sources.h"
#include "media/ffmpeg_tool.h"
#include "net/download.h"
#include "net/http_client.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"

namespace host::media {

namespace {

// Download progress in percent; -1 while no download runs.
std::atomic<int> ffProgress{-1};
std::mutex ffMu;  // one provisioning at a time; other callers wait for its outcome

constexpr std::uint64_t kMaxArchive = 1ull << 30;
constexpr std::uint64_t kMaxTool = 512ull << 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The digest a source must match: its own, else the one its publisher serves beside a moving archive. A
// failure to reach the publisher is returned as it is (the phone is told the network failed); only an answer
// that is no digest means nobody vouched for the archive.
Result<std::string> expectedDigest(const ffSource& source) {
  // A source's own digest wins and needs no request. With neither a digest nor an address for one,
  // the result is a success holding an empty string, which fetchVerified turns into a refusal.
  if (!source.sha256.empty() || source.digestUrl.empty()) return {lower(source.sha256), Error()};
  net::HttpCall call;
  call.url = source.digestUrl;
  call.timeout = std::chrono::seconds(30);
  call.maxBody = 4096;
  auto reply = net::httpDo(call);
  if (!reply.ok()) return fail<std::string>(reply.err);
  if (reply.value.status != 200) return fail<std::string>(Error("HTTP " + std::to_string(reply.value.status)));
  // "<hex>" or "<hex>  <file name>".
  std::string hex = lower(reply.value.body.substr(0, reply.value.body.find_first_of(" \t\r\n")));
  // A SHA-256 is 32 bytes, hence 64 hex digits; an error page served with status 200 ends here as
  // an empty digest.
  if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return {"", Error()};
  return {hex, Error()};
}

Error fetchVerified(const ffSource& source, const std::string& archive) {
  // The digest is settled before the archive is fetched, so a source that cannot be checked costs
  // no large download.
  auto want = expectedDigest(source);
  if (!want.ok()) return want.err;
  if (want.value.empty()) return Error("檔案驗證失敗");  // never run a tool nobody vouched for
  auto got = ffDownload(source.url, archive);
  if (!got.ok()) return got.err;
  if (crypto::toHex(got.value.sha256) != want.value) {
    platform::removeFile(archive);
    return Error("檔案驗證失敗");
  }
  return Error();
}

}  // namespace

bool toolEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // Whole elements are compared, so "a..b/bin/ffmpeg.exe" passes while "a/../bin/ffmpeg.exe" does
  // not. The bound includes name.size() so that an empty last element ends the loop normally.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  std::string low = lower(std::string(name));
  // The leading slash demands a folder above bin: "x/BIN/ffmpeg.exe" matches, a bare
  // "bin/ffmpeg.exe" does not.
  static const std::string kTail = "/bin/ffmpeg.exe";
  return low.size() >= kTail.size() && low.compare(low.size() - kTail.size(), kTail.size(), kTail) == 0;
}

Result<net::Downloaded> ffDownload(const std::string& url, const std::string& dest) {
  // Starts the percentage over for each source tried. It is not set back to -1 here; ensureFFmpeg
  // does that when its run ends.
  ffProgress.store(0);
  net::DownloadOptions options;
  options.progress = [](std::uint64_t done, std::uint64_t total) {
    // A total of 0 would divide by zero, so the percentage then stays as it was; 30 MB of 120 MB
    // gives 25.
    if (total > 0) ffProgress.store(static_cast<int>(done * 100 / total));
  };
  return net::downloadFile(url, dest, options);
}

Error unpackTool(const std::string& archivePath) {
  auto size = platform::statPath(archivePath);
  if (!size.ok()) return size.err;
  if (size.value.size > kMaxArchive) return Error("壓縮檔太大");
  auto zip = archive::ZipReader::open(archivePath);
  if (!zip.ok()) return zip.err;
  const archive::ZipEntry* entry = nullptr;
  for (const auto& e : zip.value->entries()) {
    // The name is only matched, never used as a path.
    if (toolEntryName(e.name)) {
      // Points into the reader's own list, so zip must outlive the extraction below.
      entry = &e;
      break;
    }
  }
  if (!entry) return Error("壓縮檔裡找不到 ffmpeg.exe");
  if (entry->size > kMaxTool) return Error("ffmpeg.exe 太大");
  std::string tool = ffmpegToolFile();
  // Extracted under another name, so an interrupted run never leaves a partial file where the tool
  // is looked for.
  std::string part = tool + ".part";
  if (Error err = zip.value->extractToFile(*entry, part)) {
    platform::removeFile(part);
    return err;
  }
#ifndef _WIN32
  // Done before the rename, so the tool is already executable when it appears under its final
  // name.
  platform::markExecutable(part);
#endif
  return platform::renameFile(part, tool);
}

Error ensureFFmpeg() {
  std::lock_guard lock(ffMu);
  // Checked under the lock: a caller that waited out a successful run finds the tool and returns,
  // while one that waited out a failed run tries for itself.
  if (!ffmpegPath().empty()) return Error();
  logLine("沒有 ffmpeg.exe（整台電腦畫面要用），下載中（約 120MB，只會下載一次）…");
  std::string archive = platform::joinPath(platform::dirName(ffmpegToolFile()), "ffmpeg-dl.zip");
  // Runs on every return below. It is declared after the lock and so destroyed before the lock is
  // released, which keeps it from deleting the next run's archive or resetting its progress.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      platform::removeFile(path);
      ffProgress.store(-1);
    }
  } cleanup{archive};
  platform::makeDirs(platform::dirName(archive));
  // This text is returned only when the source list is empty; otherwise the last source's failure
  // replaces it.
  Error last("沒有下載來源");
  bool fetched = false;
  for (const auto& source : ffSources()) {
    last = fetchVerified(source, archive);
    if (!last) {
      fetched = true;
      break;
    }
    logf("下載 ffmpeg 失敗： {} {}", source.url, last.text());
  }
  if (!fetched) return last;
  // The remaining sources are not tried when a verified archive fails to unpack.
  if (Error err = unpackTool(archive)) return err;
  logLine("ffmpeg 下載完成");
  return Error();
}

FFPrep ffPrep() {
  if (!ffmpegPath().empty()) return {};
  int pct = ffProgress.load();
  // While the tool is missing but no download runs, the -1 is reported as 0 percent.
  return {pct < 0 ? 0 : pct, true};
}

int ffDownloadProgress() { return ffProgress.load(); }

void markNoFFmpegDownload() { ffProgress.store(-1); }

}  // namespace host::media
