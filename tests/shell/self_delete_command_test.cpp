#include <gtest/gtest.h>

#include "shell/self_delete.h"

namespace host {
namespace {

TEST(SelfDeleteCommand, OnlyAPlainNameGoesOnCmdsLine) {
  EXPECT_EQ(selfDeleteCommand("Corvane_uninstall.exe"),
            "cmd /C for /L %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & del /F /Q \"Corvane_uninstall.exe\" 2>nul & "
            "if not exist \"Corvane_uninstall.exe\" exit)");
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"Corvane_uninstall.exe", true}, {"corvane-uninstall.EXE", true}, {"", false},
               {"a%PATH%.exe", false},          {"a\".exe", false},             {"a b.exe", false},
               {"a&b.exe", false},              {"a!b.exe", false},             {"檔案.exe", false}};
  for (const Case& c : cases) EXPECT_EQ(plainFileName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace host
