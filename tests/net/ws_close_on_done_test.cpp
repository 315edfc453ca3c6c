/*
 * Ties a WebSocket to a context through a guard, cancels the context before, during or after the
 * guard's life, and judges by a later read from a local echo server.
 */
#include <gtest/gtest.h>

#include "base/context.h"
#include "net/ws_close_on_done.h"
#include "net/ws_test_support.h"

namespace host::net {
namespace {

using test::EchoServer;

// The handler's guard closes its connection when the context ends, and only while the handler holds it.
TEST(CloseOnDone, ClosesWhileHeldAndNeverAfter) {
  EchoServer echo;
  for (bool heldAtCancel : {true, false}) {
    SCOPED_TRACE(heldAtCancel ? "held" : "let go");
    auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
    ASSERT_TRUE(ws.ok()) << ws.err.text();
    auto ctx = Context::withCancel(Context::background());
    {
      // The block ends the guard's life, so the second case cancels with no guard left.
      CloseOnDone guard(*ctx, *ws.value);
      if (heldAtCancel) ctx->cancel();
    }
    if (!heldAtCancel) ctx->cancel();
    // Checked only when let go; once closed, the read decides.
    Error sent = ws.value->sendText("still there?");
    if (!heldAtCancel) ASSERT_FALSE(sent) << sent.text();
    auto reply = ws.value->read();
    EXPECT_EQ(reply.ok(), !heldAtCancel) << (reply.ok() ? reply.value.data : reply.err.text());
  }
}

TEST(CloseOnDone, AnEndedContextClosesAtOnce) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  auto ctx = Context::withCancel(Context::background());
  ctx->cancel();
  // Built after the cancel, so no later event can trigger the close.
  CloseOnDone guard(*ctx, *ws.value);
  EXPECT_FALSE(ws.value->read().ok());
}

}  // namespace
}  // namespace host::net
