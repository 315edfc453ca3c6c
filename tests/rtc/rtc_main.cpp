/*
 * Joins the test network namespace before gtest starts, and keeps the resulting problem text where
 * tests can read it.
 */
#include <gtest/gtest.h>

#include "net_namespace.h"

namespace host::test {
std::string& netNamespaceProblem() {
  static std::string problem;
  return problem;
}
}  // namespace host::test

int main(int argc, char** argv) {
  host::test::netNamespaceProblem() = host::test::enterTestNetNamespace();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
