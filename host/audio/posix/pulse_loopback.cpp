// Loopback capture on Linux: the default sink's monitor source, recorded as 32-bit float through the sound
// server's client library, with the same steps and failure texts as the Windows capture.
#include <memory>

#include "audio/loopback.h"
#include "audio/posix/pulse_connection.h"

namespace host {

namespace {

constexpr int kBufferMs = 200;  // as the Windows capture's device buffer
constexpr int kFragmentMs = 10;

class pulseCapture final : public loopbackCapture {
 public:
  ~pulseCapture() override {
    if (stream_) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  loopbackOpen open() {
    using namespace captureText;
    if (Error err = conn_.connect()) return failed(noEnumerator, err);
    auto sinkName = conn_.defaultSinkName();
    if (!sinkName.ok()) return failed(noSpeaker, sinkName.err);
    if (sinkName.value.empty()) return failed(noSpeaker, Error("the sound server has no default sink"));
    auto sink = conn_.sink(sinkName.value);
    if (!sink.ok()) return failed(noClient, sink.err);
    if (!pa_sample_spec_valid(&sink.value.sample) || sink.value.monitorSource.empty())
      return failed(noFormat, Error("sink " + sinkName.value + " gives no usable format"));

    pa_sample_spec wanted{PA_SAMPLE_FLOAT32LE, sink.value.sample.rate, sink.value.sample.channels};
    format_ = {int(wanted.rate), int(wanted.channels), 32};
    frameBytes_ = pa_frame_size(&wanted);
    stream_ = pa_stream_new(conn_.context(), "desktop audio", &wanted, &sink.value.channels);
    if (!stream_) return failed(initFailed, conn_.lastError("stream"));
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(pa_usec_to_bytes(kBufferMs * 1000, &wanted));
    attr.fragsize = std::uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &wanted));
    attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
    // The fragment size then sets the monitor's latency, so a sink that renders in large blocks hands
    // over its samples every 10 ms rather than in bursts with gaps.
    auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, sink.value.monitorSource.c_str(), &attr, flags) < 0)
      return failed(initFailed, conn_.lastError("record"));
    Error ready = conn_.runUntil([this] {
      auto s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
    });
    if (!ready && pa_stream_get_state(stream_) != PA_STREAM_READY) ready = conn_.lastError("record");
    if (ready) return failed(noCaptureClient, ready);
    return {};
  }

  mixFormat format() const override { return format_; }

  Error start() override { return conn_.finish(pa_stream_cork(stream_, 0, nullptr, nullptr)); }

  void stop() override { (void)conn_.finish(pa_stream_cork(stream_, 1, nullptr, nullptr)); }

  Result<std::uint32_t> nextPacketFrames() override {
    if (!conn_.poll() || pa_stream_get_state(stream_) != PA_STREAM_READY)
      return fail<std::uint32_t>(conn_.lastError("record"));
    size_t readable = pa_stream_readable_size(stream_);
    if (readable == size_t(-1)) return fail<std::uint32_t>(conn_.lastError("record"));
    return {std::uint32_t(readable / frameBytes_), {}};
  }

  Result<capturePacket> getBuffer() override {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) return fail<capturePacket>(conn_.lastError("peek"));
    if (bytes == 0) return fail<capturePacket>(Error("nothing to read"));
    // A hole in the stream (no data, a length) is silence.
    return {{static_cast<const std::uint8_t*>(data), std::uint32_t(bytes / frameBytes_), data == nullptr}, {}};
  }

  void releaseBuffer(std::uint32_t) override { pa_stream_drop(stream_); }

 private:
  loopbackOpen failed(const char* text, const Error& err) { return {nullptr, captureFailure(text, err)}; }

  pulse::connection conn_;
  pa_stream* stream_ = nullptr;
  mixFormat format_;
  size_t frameBytes_ = 1;
};

}  // namespace

loopbackOpen openLoopback() {
  auto capture = std::make_unique<pulseCapture>();
  loopbackOpen opened = capture->open();
  if (opened.failure.empty()) opened.capture = std::move(capture);
  return opened;
}

}  // namespace host
