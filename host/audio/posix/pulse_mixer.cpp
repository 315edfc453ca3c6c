// Mixer sessions on Linux: the sound server's sink inputs on the default sink, each with the process id
// its client announced.
#include <limits>
#include <vector>

#include "audio/mixer.h"
#include "audio/posix/pulse_connection.h"
#include "base/strings.h"

namespace host {

namespace {

// One playback stream as the server listed it; sink is the index of the output device it plays on.
struct sinkInput {
  std::uint32_t index = 0;
  std::uint32_t sink = 0;
  std::uint32_t pid = 0;
  bool muted = false;
};

// Mute control of one sink input. It borrows the connection, so it must not outlive the
// forEachSession call that made it, and it reads the mute state from the listing instead of asking
// the server again.
class sinkInputVolume final : public sessionVolume {
 public:
  sinkInputVolume(pulse::connection& conn, const sinkInput& input) : conn_(conn), input_(input) {}

  Result<bool> muted() override { return {input_.muted, {}}; }

  Error setMute(bool mute) override {
    bool ok = false;
    auto done = [](pa_context*, int success, void* out) { *static_cast<bool*>(out) = success != 0; };
    // finish tells that the request ended, while ok, set by the callback during that wait, tells
    // whether the server carried it out.
    if (Error err = conn_.finish(pa_context_set_sink_input_mute(conn_.context(), input_.index, mute, done, &ok)))
      return err;
    if (!ok) return conn_.lastError("mute");
    // Keeps the copy in step, so that a later muted() on this object reports the new state.
    input_.muted = mute;
    return Error();
  }

 private:
  pulse::connection& conn_;
  sinkInput input_;
};

// Collects the inputs of all sinks. Those whose client announced no usable process id are dropped,
// since sessions are matched by that id.
Result<std::vector<sinkInput>> sinkInputs(pulse::connection& conn) {
  std::vector<sinkInput> all;
  auto got = [](pa_context*, const pa_sink_input_info* i, int eol, void* out) {
    if (eol || !i) return;
    const char* pidText = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    auto pid = pidText ? parseInt(pidText) : std::nullopt;
    // The upper bound is tested before the cast, which would turn a larger number into some other
    // process's id.
    if (!pid || *pid <= 0 || *pid > std::numeric_limits<std::uint32_t>::max()) return;
    static_cast<std::vector<sinkInput>*>(out)->push_back({i->index, i->sink, std::uint32_t(*pid), i->mute != 0});
  };
  if (Error err = conn.finish(pa_context_get_sink_input_info_list(conn.context(), got, &all)))
    return fail<std::vector<sinkInput>>(err);
  return {all, {}};
}

}  // namespace

void forEachSession(const sessionVisit& visit) {
  pulse::connection conn;
  if (conn.connect()) return;
  auto sinkName = conn.defaultSinkName();
  if (!sinkName.ok() || sinkName.value.empty()) return;
  auto sink = conn.sink(sinkName.value);
  if (!sink.ok()) return;
  auto inputs = sinkInputs(conn);
  if (!inputs.ok()) return;
  // The listing is complete before the first visit, so a visitor's setMute can turn the main loop
  // again without disturbing it.
  for (const auto& input : inputs.value) {
    if (input.sink != sink.value.index) continue;
    sinkInputVolume volume(conn, input);
    visit(input.pid, exeName(input.pid), volume);
  }
}

}  // namespace host
