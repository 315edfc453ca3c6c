// Mixer sessions on Windows: the audio sessions of the default render endpoint, each with its process id and
// its own volume control.
#include <windows.h>
// clang-format off
#include <mmdeviceapi.h>
#include <audioclient.h>
#include <audiopolicy.h>
// clang-format on

#include "audio/mixer.h"
#include "audio/win32/com_ptr.h"

namespace host {

namespace {

// Mute control of one audio session. It borrows the interface without adding a reference; the
// holder in forEachSession's loop releases it, so this object is good only during the visit.
class simpleVolume final : public sessionVolume {
 public:
  explicit simpleVolume(ISimpleAudioVolume* volume) : volume_(volume) {}

  Result<bool> muted() override {
    BOOL mute = FALSE;
    HRESULT hr = volume_->GetMute(&mute);
    if (FAILED(hr)) return fail<bool>(win32::hrError("GetMute", hr));
    return {mute != FALSE, {}};
  }

  Error setMute(bool mute) override {
    // The null event context means that change notifications carry no mark of who made the change.
    HRESULT hr = volume_->SetMute(mute ? TRUE : FALSE, nullptr);
    return FAILED(hr) ? win32::hrError("SetMute", hr) : Error();
  }

 private:
  ISimpleAudioVolume* volume_;
};

}  // namespace

// Goes from the device enumerator to the endpoint, its session manager and the session list, each
// step needing the one before. The calling thread must have COM set up, which audioApartment does;
// without it the first call fails and nothing is visited.
void forEachSession(const sessionVisit& visit) {
  win32::comPtr<IMMDeviceEnumerator> enumerator;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              enumerator.putVoid())))
    return;
  win32::comPtr<IMMDevice> endpoint;
  if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.put()))) return;
  win32::comPtr<IAudioSessionManager2> manager;
  if (FAILED(endpoint->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.putVoid()))) return;
  win32::comPtr<IAudioSessionEnumerator> sessions;
  if (FAILED(manager->GetSessionEnumerator(sessions.put()))) return;
  int count = 0;
  if (FAILED(sessions->GetCount(&count))) return;
  for (int i = 0; i < count; ++i) {
    // The holders live inside the loop, so one session's interfaces are released before the next
    // is fetched, on the continue paths too.
    win32::comPtr<IAudioSessionControl> control;
    if (FAILED(sessions->GetSession(i, control.put()))) continue;
    win32::comPtr<IAudioSessionControl2> control2;
    if (FAILED(control->QueryInterface(__uuidof(IAudioSessionControl2), control2.putVoid()))) continue;
    DWORD pid = 0;
    // A session shared by several processes answers with a special success code, which FAILED lets
    // through.
    if (FAILED(control2->GetProcessId(&pid))) continue;
    win32::comPtr<ISimpleAudioVolume> volume;
    if (FAILED(control->QueryInterface(__uuidof(ISimpleAudioVolume), volume.putVoid()))) continue;
    simpleVolume v(volume.get());
    // The name is empty when the process cannot be opened, and isLDProcess matches no empty name,
    // so such a session is left alone.
    visit(std::uint32_t(pid), exeName(std::uint32_t(pid)), v);
  }
}

}  // namespace host
