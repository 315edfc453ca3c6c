/*
 * Wraps the sound server's asynchronous client library in calls that wait for their answer. A
 * request hands the library a callback and a place for the result, then finish turns the main loop
 * through runUntil until the operation is over. The callbacks run inside that loop on the calling
 * thread, so nothing arrives unless runUntil or poll is running. connect has to succeed before
 * anything is requested.
 */
#include "audio/posix/pulse_connection.h"

namespace host::pulse {

namespace {

bool contextFailed(pa_context* c) {
  auto s = pa_context_get_state(c);
  return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

}  // namespace

connection::connection() {
  loop_ = pa_mainloop_new();
  if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Corvane");
}

connection::~connection() {
  if (context_) {
    // The context works through the loop's API, so it has to go before the loop is freed.
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_mainloop_free(loop_);
}

// Without a context there is no error number to ask for, so the library's internal-error code
// stands in.
Error connection::lastError(const char* what) const {
  return Error(std::string(what) + ": " + pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL));
}

Error connection::connect() {
  if (!context_) return Error("pa_context_new failed");
  // Never start a sound server of our own: the user's is the one that plays.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return lastError("connect");
  // The call above only begins the connection; the state advances while the loop runs here.
  Error err = runUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
  return err ? lastError("connect") : Error();
}

// Tests done() before failure and deadline, so a condition that already holds succeeds without a
// turn of the loop.
Error connection::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (contextFailed(context_)) return lastError("sound server");
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // Must be caught before the prepare call, where a negative timeout means waiting without
    // limit.
    if (left.count() <= 0) return Error("sound server: no answer in time");
    if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0)
      return Error("sound server: main loop failed");
  }
  return Error();
}

// Success means only that the operation is no longer running. Whether the server granted the
// request, or found anything, has to come from the callback's result.
Error connection::finish(pa_operation* op) {
  if (!op) return lastError("request");
  Error err = runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  pa_operation_unref(op);
  return err;
}

bool connection::poll() {
  // The call returns how many events it handled, so this drains the queue until it gives 0, or a
  // negative number on failure.
  while (pa_mainloop_iterate(loop_, 0, nullptr) > 0) {
  }
  return !contextFailed(context_);
}

Result<std::string> connection::defaultSinkName() {
  std::string name;
  auto got = [](pa_context*, const pa_server_info* info, void* out) {
    // The library owns this text only for the length of the callback, so it is copied out.
    if (info && info->default_sink_name) *static_cast<std::string*>(out) = info->default_sink_name;
  };
  if (Error err = finish(pa_context_get_server_info(context_, got, &name))) return fail<std::string>(err);
  return {name, {}};
}

Result<sinkInfo> connection::sink(const std::string& name) {
  struct answer {
    sinkInfo info;
    bool found = false;
  } a;
  auto got = [](pa_context*, const pa_sink_info* i, int eol, void* out) {
    auto* a = static_cast<answer*>(out);
    // The answer ends with an extra call that has eol set and carries no entry; it must not touch
    // what the entry's call stored.
    if (eol || !i) return;
    a->found = true;
    a->info.index = i->index;
    a->info.monitorSource = i->monitor_source_name ? i->monitor_source_name : "";
    a->info.sample = i->sample_spec;
    a->info.channels = i->channel_map;
  };
  if (Error err = finish(pa_context_get_sink_info_by_name(context_, name.c_str(), got, &a)))
    return fail<sinkInfo>(err);
  // A query can finish without having delivered an entry, which only this flag shows.
  if (!a.found) return fail<sinkInfo>(lastError(("sink " + name).c_str()));
  return {a.info, {}};
}

}  // namespace host::pulse
