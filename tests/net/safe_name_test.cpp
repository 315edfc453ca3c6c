/*
 * Checks how safeName reduces a path from either system to its last element, and how urlPathEsc
 * escapes text for a URL path.
 */
#include <gtest/gtest.h>

#include "net/safe_name.h"

namespace host {
namespace {

TEST(SafeName, ReducesToOneUsableElement) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"C:\\Users\\me\\Desktop\\report.docx", "report.docx"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\windows\\win.ini", "win.ini"},
      {"dir/sub/", "sub"},
      {"a:b?c.txt", "a_b_c.txt"},
      {"<>\"|*.txt", "_____.txt"},
      {std::string("tab\there\x01.txt"), "tab_here_.txt"},
      {"檔案 (1).txt", "檔案 (1).txt"},
      {"it's.txt", "it's.txt"},
      {"/", "_"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"a/..", ""},
      {"x\\.", ""},
      {std::string(200, 'n'), std::string(200, 'n')},
      {std::string(201, 'n'), ""},
  };
  // An empty result means that no usable name was left. A name of 200 letters passes, while 201
  // give an empty result and not a shortened name.
  for (const auto& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in;
}

TEST(UrlPathEsc, KeepsUnreservedAndEscapesBytesInUpperCase) {
  EXPECT_EQ(urlPathEsc("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(urlPathEsc("a b'c\"d;e"), "a%20b%27c%22d%3Be");
  // The character is three bytes in UTF-8, and each is escaped separately.
  EXPECT_EQ(urlPathEsc("檔.txt"), "%E6%AA%94.txt");
  // The slash is escaped too, so the text stays a single path segment.
  EXPECT_EQ(urlPathEsc("%/"), "%25%2F");
}

}  // namespace
}  // namespace host
