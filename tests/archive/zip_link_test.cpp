/*
 * Builds an archive in memory with one member per Unix mode and checks which entries the reader
 * reports as links.
 */
#include <gtest/gtest.h>

#include "archive/zip_reader.h"
#include "support/zip_writer.h"

namespace host::archive {
namespace {

TEST(ZipEntryKind, LinksAreToldByTheirUnixMode) {
  struct Case {
    std::uint32_t mode;
    // The modes are octal and their file type bits decide: 0120000 marks a link whatever the
    // permissions, 0100000 a regular file and 040000 a folder.
    bool link;
  } cases[] = {{0, false}, {0100644, false}, {040755, false}, {0120777, true}, {0120000, true}};
  std::vector<test::ZipMember> members;
  // The decimal mode makes each name unique: 0100644 becomes "m33188".
  for (const auto& c : cases) members.push_back({"m" + std::to_string(c.mode), "x", false, c.mode});
  auto zip = ZipReader::open(memorySource(test::zipArchive(members)));
  ASSERT_TRUE(zip.ok()) << zip.err.text();
  // The loop below pairs entries with cases by index, so the counts must match first.
  ASSERT_EQ(zip.value->entries().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(zip.value->entries()[i].isLink(), cases[i].link) << std::oct << cases[i].mode;
}

}  // namespace
}  // namespace host::archive
