// The web client the build carries against web/ on disk: the same files, bytes and digests, each with the
// type a browser needs (a module script served as text/plain is refused under nosniff).
#include <gtest/gtest.h>

#include <map>

#include "net/content_type.h"
#include "support/web_source.h"
#include "webapp/web_files.h"

namespace host::test {
namespace {

std::string extension(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot);
}

const std::map<std::string, std::string>& clientTypes() {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".webmanifest", "application/manifest+json; charset=utf-8"},
      {".svg", "image/svg+xml; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
  };
  return types;
}

TEST(WebBundle, CarriesEveryFileOfTheFolderWithItsDigest) {
  const auto onDisk = webSourceFiles();
  std::map<std::string, std::string> carried;
  for (const auto& f : webapp::webFiles()) carried[f.path] = std::string(f.bytes);
  // A difference here after an edit in web/ means the build did not carry it yet.
  EXPECT_EQ(carried, onDisk);
  for (const auto& f : webapp::webFiles())
    if (auto it = onDisk.find(f.path); it != onDisk.end())
      EXPECT_EQ(f.etag, quotedSha256(it->second)) << f.path;
}

TEST(WebBundle, EveryFileHasTheTypeOfItsExtension) {
  for (const auto& [ext, type] : clientTypes()) EXPECT_EQ(contentTypeFor("x" + ext, ""), type) << ext;
  for (const auto& f : webapp::webFiles()) {
    auto it = clientTypes().find(extension(f.path));
    ASSERT_NE(it, clientTypes().end()) << f.path << ": no type of the client's for this extension";
    EXPECT_EQ(f.contentType, it->second) << f.path;
  }
}

TEST(WebBundle, FindsFilesByPathAndUnderAPrefix) {
  ASSERT_NE(webapp::webFile("index.html"), nullptr);
  for (const auto& f : webapp::webFiles()) {
    EXPECT_EQ(webapp::webFile(f.path), &f);
    EXPECT_EQ(webapp::webFileUnder("/app/" + f.path, "/app/"), &f);
  }
  EXPECT_EQ(webapp::webFileUnder("/app/", "/app/"), webapp::webFile("index.html"));
  EXPECT_EQ(webapp::webFileUnder("/", "/"), webapp::webFile("index.html"));
  for (const char* none : {"", "README.md", "/index.html", "./index.html", "lib", "lib/", "nope.js"})
    EXPECT_EQ(webapp::webFile(none), nullptr) << none;
  for (const char* none : {"/app", "/application.js", "/index.html", "/app//index.html", "/app/README.md"})
    EXPECT_EQ(webapp::webFileUnder(none, "/app/"), nullptr) << none;
}

}  // namespace
}  // namespace host::test
