/*
 * Checks that a child process gets nothing from its parent beyond its standard streams. The parent
 * deliberately holds something inheritable while runProcess starts the helper child, which then
 * reports what it sees. On POSIX systems it lists its open descriptors; on Windows it is asked
 * about one particular handle value.
 */
#include <gtest/gtest.h>

#include <string>

#include "child_program.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace host::platform {
namespace {

using testing::childSpec;

#ifndef _WIN32

// Descriptors opened the careless way: without close-on-exec, as a library might.
class LeakyDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    // The port stays 0, so the system picks a free one and test runs at the same time do not
    // collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener_, 4), 0);
    file_ = open("/dev/null", O_RDONLY);
    ASSERT_GE(file_, 0);
    // Guards the test itself: with close-on-exec set, the descriptor would vanish at exec whatever
    // runProcess does.
    ASSERT_EQ(fcntl(listener_, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Runs even when an ASSERT in SetUp failed, so the -1 defaults tell which descriptors were never
  // opened.
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    if (file_ >= 0) close(file_);
  }
  int listener_ = -1;
  int file_ = -1;
};

class ChildDescriptorTest : public LeakyDescriptors, public ::testing::WithParamInterface<OutputMode> {};

TEST_P(ChildDescriptorTest, ChildHasOnlyTheStandardThree) {
  auto run = runProcess(childSpec({"fds"}, GetParam()));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, "0 1 2");
  EXPECT_EQ(run.value.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChildDescriptorTest, ::testing::Values(OutputMode::Combined, OutputMode::Separate));

TEST_F(LeakyDescriptors, StdinPipeChildHasOnlyTheStandardThree) {
  auto cmd = childSpec({"fds"});
  // The extra pipe gives the parent one more descriptor that could slip through to the child.
  cmd.stdinPipe = true;
  auto run = runProcess(cmd);
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, "0 1 2");
}

#else

// An inheritable handle of the host, such as a socket opened without care, must not reach the child.
TEST(ChildHandles, InheritableHandleOfTheHostStaysHome) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // An inherited handle has the same value in the child, so the number is passed as decimal text.
  // The event stays open until the child has ended, so there was something to inherit throughout
  // the run.
  auto run = runProcess(childSpec({"inherited", std::to_string(reinterpret_cast<uintptr_t>(event))}));
  CloseHandle(event);
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, "not inherited");
}

#endif

}  // namespace
}  // namespace host::platform
