/*
 * Checks the environment, host name, executable path, file and path functions against the real
 * system. The environment tests also ask a child process, so a value must reach what children
 * inherit and not only getEnv. Path functions run from tables of PathCase and BaseCase rows, some
 * of them chosen by platform. setEnv and removeFile return an error that tests true on failure, so
 * EXPECT_FALSE around them means success.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "child_program.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::platform {
namespace {

TEST(Environment, SetValueIsReadBackAndInherited) {
  const std::string name = "CORVANE_PLATFORM_TEST_VALUE";
  // Text outside ASCII shows that the encoding survives, and the '=' that only the first one
  // separates name from value.
  const std::string value = "值 with blanks=and equals";
  ASSERT_FALSE(setEnv(name, value));
  EXPECT_EQ(getEnv(name), value);
  auto run = runProcess(testing::childSpec({"env", name}));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, value);

  ASSERT_FALSE(setEnv(name, "second"));
  EXPECT_EQ(getEnv(name), "second");
}

TEST(Environment, UnsetIsNothing) {
  // An unset variable is nullopt, which differs from one set to an empty string.
  EXPECT_EQ(getEnv("CORVANE_PLATFORM_TEST_NEVER_SET"), std::nullopt);
  auto run = runProcess(testing::childSpec({"env", "CORVANE_PLATFORM_TEST_NEVER_SET"}));
  EXPECT_EQ(run.value.out, "<unset>");
}

TEST(System, HostNameIsKnown) {
  auto name = hostName();
  ASSERT_FALSE(name.err) << name.err.text();
  EXPECT_FALSE(name.value.empty());
  // No terminator or padding of a fixed buffer may be left in the name.
  EXPECT_EQ(name.value.find('\0'), std::string::npos);
}

TEST(System, ExecutablePathNamesThisProgram) {
  auto path = executablePath();
  ASSERT_FALSE(path.err) << path.err.text();
  EXPECT_TRUE(fileExists(path.value)) << path.value;
  std::string name = baseName(path.value);
  EXPECT_GE(name.size(), std::string(exeSuffix).size());
  // Where exeSuffix is "", substr starts at the end of the name and gives "", which matches.
  EXPECT_EQ(name.substr(name.size() - std::string(exeSuffix).size()), exeSuffix);
#ifdef _WIN32
  EXPECT_STREQ(exeSuffix, ".exe");
#else
  EXPECT_STREQ(exeSuffix, "");
#endif
}

TEST(TempFiles, AreNewUniqueAndRemovable) {
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    auto file = createTempFile("corvane-test-");
    ASSERT_FALSE(file.err) << file.err.text();
    EXPECT_TRUE(fileExists(file.value));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(baseName(file.value).rfind("corvane-test-", 0), 0u) << file.value;
    EXPECT_EQ(file.value.rfind(tempDir(), 0), 0u) << file.value;
    names.insert(file.value);
  }
  // The set drops duplicates, so five entries mean five different names.
  EXPECT_EQ(names.size(), 5u);
  for (const auto& name : names) {
    EXPECT_FALSE(removeFile(name));
    EXPECT_FALSE(fileExists(name));
  }
  // Removing a file that is already gone is an error.
  EXPECT_TRUE(removeFile(*names.begin()));
}

TEST(Files, OpenByUtf8PathWritesAndReads) {
  std::string path = joinPath(tempDir(), "corvane-測試-ü.txt");
  std::FILE* f = openFile(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("first\n", f);
  std::fclose(f);
  f = openFile(path, "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("second\n", f);
  std::fclose(f);
  EXPECT_TRUE(fileExists(path));

  f = openFile(path, "rb");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  // The binary modes keep "\n" one byte on Windows too, so the text compares equal there.
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "first\nsecond\n");
  EXPECT_FALSE(removeFile(path));
  // Opening for reading must not create the file again.
  EXPECT_EQ(openFile(path, "rb"), nullptr);
}

struct PathCase {
  std::string a, b, joined;
};

class JoinPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(JoinPathTest, JoinsWithOneSeparator) {
  const auto& c = GetParam();
  EXPECT_EQ(joinPath(c.a, c.b), c.joined);
}

// A string and not the char itself: "dir" + a char would move the pointer instead of joining text.
const std::string sep(1, pathSeparator);

// A separator already at the end of the first part is kept as it is and not doubled; an empty part
// adds none.
INSTANTIATE_TEST_SUITE_P(Paths, JoinPathTest,
                         ::testing::Values(PathCase{"dir", "file", "dir" + sep + "file"},
                                           PathCase{"dir" + sep, "file", "dir" + sep + "file"},
                                           PathCase{"dir/", "file", "dir/file"}, PathCase{"", "file", "file"},
                                           PathCase{"dir", "", "dir"}));

struct BaseCase {
  // The expected result; the dirName rows reuse the struct and put the folder here.
  std::string path, base;
};

class BaseNameTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseNameTest, GivesTheLastElement) { EXPECT_EQ(baseName(GetParam().path), GetParam().base); }

// A trailing separator is ignored, so "a/b/dir/" gives "dir", while a lone root gives itself. A
// backslash separates only on Windows; elsewhere it is part of the name.
INSTANTIATE_TEST_SUITE_P(Paths, BaseNameTest,
                         ::testing::Values(BaseCase{"corvane.exe", "corvane.exe"}, BaseCase{"a/b/host", "host"},
                                           BaseCase{"a/b/dir/", "dir"}, BaseCase{"", ""}, BaseCase{"/", "/"},
#ifdef _WIN32
                                           BaseCase{R"(C:\Users\me\Corvane.exe)", "Corvane.exe"},
                                           BaseCase{R"(C:\mixed/sep\Harbolt.exe)", "Harbolt.exe"},
                                           BaseCase{"C:name.exe", "name.exe"}, BaseCase{R"(C:\)", R"(\)"}
#else
                                           BaseCase{R"(dir\with\backslash)", R"(dir\with\backslash)"},
                                           BaseCase{"/usr/bin/adb", "adb"}
#endif
                                           ));

// A class of its own, because rows belong to a fixture: on BaseNameTest these would also run
// against baseName.
class DirNameTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(DirNameTest, GivesEverythingBeforeTheLastElement) { EXPECT_EQ(dirName(GetParam().path), GetParam().base); }

// A path without a folder gives ".", and "a//b" loses both separators. A drive root keeps its
// backslash, since "C:" alone means the current folder of that drive.
INSTANTIATE_TEST_SUITE_P(Paths, DirNameTest,
                         ::testing::Values(BaseCase{"relay.json", "."}, BaseCase{"a/b/tools", "a/b"},
                                           BaseCase{"a/b/tools/", "a/b"}, BaseCase{"a//b", "a"},
                                           BaseCase{"/tools", "/"}, BaseCase{"/", "/"}, BaseCase{"", "."},
#ifdef _WIN32
                                           BaseCase{R"(C:\Corvane\tool)", R"(C:\Corvane)"},
                                           BaseCase{R"(C:\tool)", R"(C:\)"}, BaseCase{"C:tool", "C:"}
#else
                                           BaseCase{"/opt/corvane/tool", "/opt/corvane"}
#endif
                                           ));

}  // namespace
}  // namespace host::platform
