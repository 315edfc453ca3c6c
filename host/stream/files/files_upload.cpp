#include <fmt/format.h>

#include "base/json.h"
#include "net/body_copy.h"
#include "net/safe_name.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "stream/files/files.h"

namespace host {

namespace {

constexpr std::uint64_t kUploadLimit = 4294967296ULL;  // 4 GiB
constexpr int kMaxCandidates = 10000;

// "name (n).ext" for n >= 1: the counter goes before the extension (the part from the last ".").
std::string candidateName(const std::string& name, int n) {
  if (n == 0) return name;
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return fmt::format("{} ({}){}", stem, n, ext);
}

}  // namespace

void handleUpload(net::Response& w, net::Request& r) {
  std::string name = safeName(r.query("name"));
  if (name.empty() || r.method() != "POST") {
    net::replyJson(w, R"({"ok":false,"msg":"參數不對"})");
    return;
  }
  std::string folder = uploadDir();
  if (folder.empty() || platform::makeDirs(folder)) {
    net::replyJson(w, R"({"ok":false,"msg":"存檔失敗"})");
    return;
  }
  // The file is created only where nothing (file or folder) exists, so two uploads of one name never share
  // a file; a taken name moves on to the next candidate.
  std::string path;
  std::unique_ptr<platform::File> file;
  for (int n = 0; n < kMaxCandidates && !file; ++n) {
    path = platform::joinPath(folder, candidateName(name, n));
    auto created = platform::createNewFile(path);
    if (created.file) {
      file = std::move(created.file);
    } else if (!created.exists) {
      break;
    }
  }
  if (!file) {
    net::replyJson(w, R"({"ok":false,"msg":"存檔失敗"})");
    return;
  }
  auto copied = copyBodyToFile(r, *file, kUploadLimit);
  Error closed = file->close();
  if (!copied.ok() || closed) {
    platform::removeFile(path);
    net::replyJson(w, R"({"ok":false,"msg":"接收失敗"})");
    return;
  }
  net::replyJson(w, fmt::format(R"({{"ok":true,"path":"{}","size":{}}})", jsonEsc(path), copied.value));
}

}  // namespace host
