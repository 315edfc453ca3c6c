// Loopback capture on Windows: the default render endpoint through Core Audio in shared mode.
#include <windows.h>
// clang-format off
#include <mmdeviceapi.h>
#include <audioclient.h>
// clang-format on

#include <memory>

#include "audio/loopback.h"
#include "audio/win32/com_ptr.h"

namespace host {

namespace {

constexpr REFERENCE_TIME kBufferDuration = 2000000;  // 200 ms in 100-ns units

// Wraps one Core Audio loopback stream. open() must succeed before any other method is called,
// since they use client_, capture_ and mix_ without checking them.
class wasapiCapture final : public loopbackCapture {
 public:
  ~wasapiCapture() override {
    // Releases in reverse order of acquisition, the capture service before the client it came
    // from. This also runs after an open() that stopped halfway, so mix_ may still be null here.
    capture_.reset();
    if (mix_) CoTaskMemFree(mix_);
    client_.reset();
    endpoint_.reset();
    enumerator_.reset();
  }

  // Each step needs the interface obtained by the step before, so the first failure ends the chain
  // with its own text. COM must already be initialized on the calling thread.
  loopbackOpen open() {
    using namespace captureText;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  enumerator_.putVoid());
    if (FAILED(hr)) return failed(noEnumerator, win32::hrError("CoCreateInstance", hr));
    hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, endpoint_.put());
    if (FAILED(hr)) return failed(noSpeaker, win32::hrError("GetDefaultAudioEndpoint", hr));
    hr = endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.putVoid());
    if (FAILED(hr)) return failed(noClient, win32::hrError("Activate", hr));
    hr = client_->GetMixFormat(&mix_);
    if (FAILED(hr)) return failed(noFormat, win32::hrError("GetMixFormat", hr));
    // The loopback flag makes a render endpoint deliver what it is playing. Shared mode requires a
    // period of 0, and passing the engine's own mix format means no other format has to be
    // negotiated.
    hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, kBufferDuration, 0, mix_, nullptr);
    if (FAILED(hr)) return failed(initFailed, win32::hrError("Initialize", hr));
    hr = client_->GetService(__uuidof(IAudioCaptureClient), capture_.putVoid());
    if (FAILED(hr)) return failed(noCaptureClient, win32::hrError("GetService", hr));
    return {};
  }

  mixFormat format() const override {
    return {int(mix_->nSamplesPerSec), int(mix_->nChannels), int(mix_->wBitsPerSample)};
  }

  Error start() override {
    HRESULT hr = client_->Start();
    return FAILED(hr) ? win32::hrError("Start", hr) : Error();
  }

  void stop() override { client_->Stop(); }

  // Gives 0 frames when no packet is waiting, which is not an error.
  Result<std::uint32_t> nextPacketFrames() override {
    UINT32 frames = 0;
    HRESULT hr = capture_->GetNextPacketSize(&frames);
    if (FAILED(hr)) return fail<std::uint32_t>(win32::hrError("GetNextPacketSize", hr));
    return {frames, {}};
  }

  Result<capturePacket> getBuffer() override {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    // An empty buffer is a success code in WASAPI, so it passes the check below with 0 frames.
    HRESULT hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
    if (FAILED(hr)) return fail<capturePacket>(win32::hrError("GetBuffer", hr));
    return {{data, frames, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0}, {}};
  }

  // Ends the packet obtained by getBuffer(), whose data pointer must not be used afterwards.
  // WASAPI accepts either the full frame count of that packet or 0.
  void releaseBuffer(std::uint32_t frames) override { capture_->ReleaseBuffer(frames); }

 private:
  static loopbackOpen failed(const char* text, const Error& err) { return {nullptr, captureFailure(text, err)}; }

  win32::comPtr<IMMDeviceEnumerator> enumerator_;
  win32::comPtr<IMMDevice> endpoint_;
  win32::comPtr<IAudioClient> client_;
  // Allocated by GetMixFormat and owned here until the destructor frees it.
  WAVEFORMATEX* mix_ = nullptr;
  win32::comPtr<IAudioCaptureClient> capture_;
};

}  // namespace

loopbackOpen openLoopback() {
  auto capture = std::make_unique<wasapiCapture>();
  loopbackOpen opened = capture->open();
  // Ownership moves out only on success; otherwise the half-opened object is destroyed on return.
  if (opened.failure.empty()) opened.capture = std::move(capture);
  return opened;
}

}  // namespace host
