// Pixels through GDI: the screen's device context, and a window's own rendering by PrintWindow into a memory
// bitmap (which draws covered parts too).
#include <windows.h>

#include "desktop/screen_pixels.h"


namespace host::desktop {

namespace {

HWND toHwnd(WindowHandle h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }
WindowHandle toHandle(HWND h) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(h)); }

// The screen's device context, released with the object.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Reads the live screen, so two pixel() calls may see different moments; RenderedSource below
// holds a fixed snapshot.
class ScreenSource final : public PixelSource {
 public:
  // GetPixel gives CLR_INVALID for a point outside the clipping region, which is the same value as
  // kNoPixel.
  ColorRef pixel(int x, int y) override { return GetPixel(dc_.get(), x, y); }
  bool ok() const { return dc_.get() != nullptr; }

 private:
  ScreenDc dc_;
};

// A memory bitmap the window rendered itself into; every GDI object goes back on every way out.
class RenderedSource final : public PixelSource {
 public:
  // Each step needs the one before, so the constructor stops at the first failure with ok_ still
  // false. Members left null tell the destructor what there is to undo.
  RenderedSource(HWND hwnd, int w, int h) {
    if (!screen_.get()) return;
    mem_ = CreateCompatibleDC(screen_.get());
    if (!mem_) return;
    bitmap_ = CreateCompatibleBitmap(screen_.get(), w, h);
    if (!bitmap_) return;
    old_ = SelectObject(mem_, bitmap_);
    if (!old_ || old_ == HGDI_ERROR) {
      // HGDI_ERROR is not a real object; with null here the destructor does not try to select it
      // back.
      old_ = nullptr;
      return;
    }
    ok_ = PrintWindow(hwnd, mem_, PW_CLIENTONLY | PW_RENDERFULLCONTENT) != 0;
  }
  ~RenderedSource() override {
    // A bitmap must not be deleted while it is selected into a device context, so the old object
    // goes back first. The screen's context is a member and is released after this body.
    if (old_) SelectObject(mem_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (mem_) DeleteDC(mem_);
  }
  ColorRef pixel(int x, int y) override { return GetPixel(mem_, x, y); }
  bool ok() const { return ok_; }

 private:
  ScreenDc screen_;
  HDC mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  bool ok_ = false;
};

class Win32ScreenReader final : public ScreenReader {
 public:
  bool minimised(WindowHandle h) override { return IsIconic(toHwnd(h)) != 0; }

  ClientArea clientArea(WindowHandle h) override {
    RECT r{};
    POINT origin{0, 0};
    // A client rectangle starts at 0, 0 in the window's own coordinates, so it gives only the
    // size; ClientToScreen supplies the position.
    if (!GetClientRect(toHwnd(h), &r) || !ClientToScreen(toHwnd(h), &origin)) return {};
    return {origin.x, origin.y, r.right - r.left, r.bottom - r.top};
  }

  std::unique_ptr<PixelSource> rendering(WindowHandle h, int w, int hgt) override {
    auto source = std::make_unique<RenderedSource>(toHwnd(h), w, hgt);
    // A source whose setup or rendering failed is dropped here, so the caller gets null instead of
    // a picture without content.
    if (!source->ok()) return nullptr;
    return source;
  }

  std::unique_ptr<PixelSource> screen() override {
    auto source = std::make_unique<ScreenSource>();
    if (!source->ok()) return nullptr;
    return source;
  }

  PointWindow windowAt(int x, int y) override {
    HWND hit = WindowFromPoint(POINT{x, y});
    if (!hit) return {};
    // The hit may be a child control, so its root is looked up as well; for a top-level window the
    // two are the same.
    return {toHandle(hit), toHandle(GetAncestor(hit, GA_ROOT))};
  }

  VirtualScreen desk() override { return virtualScreen(); }
};

}  // namespace

ScreenReader& systemScreenReader() {
  static Win32ScreenReader reader;
  return reader;
}

}  // namespace host::desktop
