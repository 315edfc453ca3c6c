#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "posix/postgres_server.h"
#include "store.h"
#include "test_folder.h"

namespace relay::test {

// The two backends a store case runs against, by name: "sqlite" (a file in a fresh folder) and "postgresql"
// (a fresh database on the tests' shared server).
class StoreBackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (isPostgres()) {
      std::string error;
      auto* server = host::test::PostgresServer::shared(&error);
      ASSERT_TRUE(server) << error;
      target = server->freshDatabase(&error);
      ASSERT_FALSE(target.empty()) << error;
    } else {
      target = folder.path() + "/relay.db";
    }
    auto opened = Store::open(target);
    ASSERT_TRUE(opened.ok()) << opened.err.text();
    store = std::move(opened.value);
  }
  bool isPostgres() const { return GetParam() == "postgresql"; }
  // Another opening of the same database, as a second relay process has.
  std::unique_ptr<Store> another() {
    auto opened = Store::open(target);
    EXPECT_TRUE(opened.ok()) << opened.err.text();
    return std::move(opened.value);
  }

  host::test::TempFolder folder;
  std::string target;
  std::unique_ptr<Store> store;
};

inline std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

#define RELAY_ON_BOTH_BACKENDS(suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), ::relay::test::backendName)

}  // namespace relay::test
