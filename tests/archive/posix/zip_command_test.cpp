/*
 * Checks ZipReader against an archive written by the system's zip command instead of by test code.
 * Files are written to a temporary folder, packed by two zip calls, and then listed, looked up,
 * extracted and compared byte for byte with the originals. The test needs a POSIX shell and zip on
 * the PATH.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "archive/zip_reader.h"
#include "platform/system.h"
#include "support/pattern_body.h"
#include "support/test_folder.h"

namespace host::archive {
namespace {

// An archive made by the zip command: one entry stored (-0), the others deflated.
TEST(Zip, ArchiveFromTheZipCommand) {
  test::TempFolder dir;
  const std::string src = platform::joinPath(dir.path(), "src");
  dir.makeDirs("src/ffmpeg-9.1/bin");
  const std::string tool = test::PatternBody().whole(700001);
  const std::string text(200000, 'a');
  // writeFile returns an error value, so false means success.
  ASSERT_FALSE(platform::writeFile(src + "/ffmpeg-9.1/bin/ffmpeg.exe", tool));
  ASSERT_FALSE(platform::writeFile(src + "/ffmpeg-9.1/README.txt", text));
  ASSERT_FALSE(platform::writeFile(src + "/stored.bin", "kept as is"));
  ASSERT_FALSE(platform::writeFile(src + "/empty", ""));
  // Changing into src keeps entry names relative to it, and ../a.zip puts the archive outside the
  // packed tree. The second call adds stored.bin to the same archive with -0, which turns
  // compression off.
  std::string cmd = "cd '" + src + "' && zip -q -r -9 ../a.zip ffmpeg-9.1 empty && zip -q -0 ../a.zip stored.bin";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  auto zip = ZipReader::open(platform::joinPath(dir.path(), "a.zip"));
  ASSERT_TRUE(zip.ok()) << zip.err.text();
  std::vector<std::string> names;
  for (const auto& e : zip.value->entries()) names.push_back(e.name);
  // The order of entries is up to zip, so the names are sorted before comparing. Folders have
  // entries of their own, ending in a slash.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "ffmpeg-9.1/", "ffmpeg-9.1/README.txt", "ffmpeg-9.1/bin/",
                                             "ffmpeg-9.1/bin/ffmpeg.exe", "stored.bin"}));
  struct Want {
    const char* name;
    const std::string& content;
    int method;
  };
  // Want keeps references, so these strings need names that outlive the loop.
  const std::string stored = "kept as is", empty;
  // Method 8 is deflate and 0 is stored. The empty file is stored despite -9, as it has nothing to
  // compress.
  for (const Want& w : {Want{"ffmpeg-9.1/bin/ffmpeg.exe", tool, 8}, Want{"ffmpeg-9.1/README.txt", text, 8},
                        Want{"stored.bin", stored, 0}, Want{"empty", empty, 0}}) {
    const ZipEntry* e = zip.value->find(w.name);
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_EQ(e->method, w.method) << w.name;
    EXPECT_EQ(e->size, w.content.size()) << w.name;
    auto path = entryPath(platform::joinPath(dir.path(), "out"), e->name);
    ASSERT_TRUE(path.ok()) << path.err.text();
    dir.makeDirs("out/ffmpeg-9.1/bin");
    ASSERT_FALSE(zip.value->extractToFile(*e, path.value)) << w.name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 700001 bytes.
    EXPECT_TRUE(platform::readFile(path.value).value == w.content) << w.name;
  }
}

}  // namespace
}  // namespace host::archive
