/*
 * Builds ZIP archives in memory and checks what ZipReader makes of them: intact ZIP64 members, a
 * wrong checksum, missing bytes and cut-off ends. zip64Archive writes the bytes, memorySource
 * hands them to ZipReader::open, and extracted joins the pieces of an entry into one string for
 * comparison. A last test needs no archive and asks entryPath directly which entry names it
 * accepts below a root folder.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "archive/zip_reader.h"
#include "base/strings.h"
#include "platform/system.h"
#include "support/test_folder.h"
#include "support/zip_writer.h"

namespace host::archive {
namespace {

using test::deflateRaw;
constexpr auto put = test::putLE;

struct Member {
  std::string name, content;
  bool deflated = false;
  std::uint32_t crcFix = 0;  // xored into the stored CRC, to make a wrong one
};

// An archive written the way ZIP64 writers do: every size and offset in the central directory is all ones,
// the real values sit in the ZIP64 extra field, and the end record points to a ZIP64 end record.
std::string zip64Archive(const std::vector<Member>& members) {
  std::string out, dir;
  for (const auto& m : members) {
    std::string data = m.deflated ? deflateRaw(m.content) : m.content;
    // The CRC covers the uncompressed content, so it comes from m.content and not from data; a
    // crcFix of 0 leaves it correct.
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size()))) ^ m.crcFix;
    // Taken before the local header is appended, so it is the header's own position, which the
    // directory record repeats in its extra field.
    std::uint64_t offset = out.size();
    put(out, 0x04034b50, 4), put(out, 45, 2), put(out, 0, 2), put(out, m.deflated ? 8 : 0, 2), put(out, 0, 4);
    put(out, crc, 4), put(out, 0xffffffff, 4), put(out, 0xffffffff, 4);
    // 20 is the length of the extra field below: two 2-byte values and two 8-byte sizes.
    put(out, m.name.size(), 2), put(out, 20, 2);
    out += m.name;
    put(out, 1, 2), put(out, 16, 2), put(out, m.content.size(), 8), put(out, data.size(), 8);
    out += data;
    put(dir, 0x02014b50, 4), put(dir, 45, 2), put(dir, 45, 2), put(dir, 0, 2), put(dir, m.deflated ? 8 : 0, 2);
    put(dir, 0, 4), put(dir, crc, 4), put(dir, 0xffffffff, 4), put(dir, 0xffffffff, 4);
    // 28 is 2 + 2 + 3 * 8, because the directory's extra field also carries the member's offset.
    put(dir, m.name.size(), 2), put(dir, 28, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 4);
    put(dir, 0xffffffff, 4);
    dir += m.name;
    put(dir, 1, 2), put(dir, 24, 2), put(dir, m.content.size(), 8), put(dir, data.size(), 8), put(dir, offset, 8);
  }
  std::uint64_t dirOffset = out.size();
  out += dir;
  std::uint64_t end64 = out.size();
  // 44 counts the bytes of this record that follow the size field itself: 2 + 2 + 4 + 4 + 4 * 8.
  put(out, 0x06064b50, 4), put(out, 44, 8), put(out, 45, 2), put(out, 45, 2), put(out, 0, 4), put(out, 0, 4);
  put(out, members.size(), 8), put(out, members.size(), 8), put(out, dir.size(), 8), put(out, dirOffset, 8);
  put(out, 0x07064b50, 4), put(out, 0, 4), put(out, end64, 8), put(out, 1, 4);
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, 0xffff, 2), put(out, 0xffff, 2);
  put(out, 0xffffffff, 4), put(out, 0xffffffff, 4), put(out, 0, 2);
  return out;
}

// With err the caller judges the outcome; without it an error fails the test. Pieces that arrived
// before an error are still returned.
std::string extracted(ZipReader& zip, const ZipEntry& e, Error* err = nullptr) {
  std::string out;
  Error e2 = zip.extract(e, [&](std::string_view piece) {
    out.append(piece);
    return Error();
  });
  if (err) *err = e2;
  else EXPECT_FALSE(e2) << e2.text();
  return out;
}

TEST(Zip, Zip64ListsAndExtractsExactly) {
  std::string big(300000, '\0');
  // The word repeats every 7 bytes and is raised by one every 7919, so misplaced blocks show up:
  // byte 7919 is 'r' + 1, an 's'.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>("corvane"[i % 7] + i / 7919);
  auto zip = ZipReader::open(memorySource(zip64Archive({{"tool/readme.txt", "stored text"},
                                                        {"tool/bin/ffmpeg.exe", big, true},
                                                        {"tool/", ""}})));
  ASSERT_TRUE(zip.ok()) << zip.err.text();
  const auto& entries = zip.value->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "tool/bin/ffmpeg.exe");
  EXPECT_EQ(entries[1].size, big.size());
  EXPECT_EQ(entries[1].method, 8);
  EXPECT_TRUE(entries[2].isDir());
  EXPECT_EQ(extracted(*zip.value, entries[0]), "stored text");
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 300,000-byte strings.
  EXPECT_TRUE(extracted(*zip.value, entries[1]) == big);
  ASSERT_NE(zip.value->find("tool/bin/ffmpeg.exe"), nullptr);
  EXPECT_EQ(zip.value->find("tool/bin/FFMPEG.exe"), nullptr);

  test::TempFolder dir;
  std::string target = platform::joinPath(dir.path(), "ffmpeg.exe.part");
  ASSERT_FALSE(zip.value->extractToFile(entries[1], target));
  EXPECT_TRUE(platform::readFile(target).value == big);
}

TEST(Zip, DamageIsAnError) {
  std::string content(5000, 'x');
  // The 1 flips the lowest bit of the stored CRC while the deflate data stays whole, so only the
  // checksum can reveal the damage.
  auto bad = zip64Archive({{"a.txt", content, true, 1}});
  auto zip = ZipReader::open(memorySource(bad));
  ASSERT_TRUE(zip.ok()) << zip.err.text();
  Error err;
  extracted(*zip.value, zip.value->entries()[0], &err);
  EXPECT_TRUE(contains(err.text(), "CRC-32 mismatch")) << err.text();
  test::TempFolder dir;
  std::string target = platform::joinPath(dir.path(), "a.txt");
  EXPECT_TRUE(zip.value->extractToFile(zip.value->entries()[0], target));
  // A failed extraction must leave no file behind under the target name.
  EXPECT_FALSE(platform::fileExists(target));

  auto good = zip64Archive({{"a.txt", content, true}});
  // Cut inside the deflate data: the directory still reads, the entry does not.
  std::string cut = good;
  // The local header's 30 fixed bytes, the 5 of "a.txt" and the 20 of the extra field.
  size_t dataStart = 30 + 5 + 20;
  cut.erase(dataStart + 5, 10);
  auto shortZip = ZipReader::open(memorySource(cut));
  // Refusing the archive is fine too; only an entry that is listed has to fail on extraction.
  if (shortZip.ok()) {
    extracted(*shortZip.value, shortZip.value->entries()[0], &err);
    EXPECT_TRUE(err);
  }
  // Dropping a single byte already cuts into the comment length that closes the end record.
  for (size_t keep : {size_t(0), size_t(10), good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(ZipReader::open(memorySource(good.substr(0, keep))).ok()) << keep;
  }
  EXPECT_FALSE(ZipReader::open(memorySource(std::string(100, 'P'))).ok());
}

TEST(Zip, EntryNamesStayInsideTheFolder) {
  const std::string root = platform::joinPath("base", "addon");
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"Fernpost/Fernpost.toc", true}, {"Fernpost/", true}, {"a b/ç.lua", true},
      {"../x", false},  {"/x", false},  {"C:\\x", false},  {"a\\..\\..\\x", false},
      {"C:x", false},   {"a/../../x", false}, {"a/./b", false}, {"a//b", false},
      {"", false},      {"..", false},  {"file.txt:stream", false},
  };
  for (const auto& c : cases) {
    auto p = entryPath(root, c.name);
    EXPECT_EQ(p.ok(), c.ok) << c.name << " " << p.err.text();
    // The separator belongs to the prefix, or a sibling such as "addon2" would pass as well.
    if (p.ok()) EXPECT_TRUE(startsWith(p.value, root + platform::pathSeparator)) << p.value;
  }
  EXPECT_EQ(entryPath(root, "x/y.txt").value,
            platform::joinPath(platform::joinPath(root, "x"), "y.txt"));
  // The explicit length keeps the NUL inside the name; a plain literal would end at "a".
  EXPECT_FALSE(entryPath(root, std::string_view("a\0b", 3)).ok());
  EXPECT_FALSE(entryPath(root, "a\nb").ok());
}

}  // namespace
}  // namespace host::archive
