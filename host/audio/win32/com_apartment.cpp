#include <objbase.h>

#include "audio/apartment.h"
#include "audio/win32/com_ptr.h"

namespace host {

audioApartment::audioApartment() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE: already entered on this thread, which still needs the matching uninitialise.
  if (SUCCEEDED(hr))
    entered_ = true;
  else
    err_ = win32::hrError("CoInitializeEx", hr);
}

audioApartment::~audioApartment() {
  if (entered_) CoUninitialize();
}

}  // namespace host
