// The game window stand-in on Windows: a borderless window whose client area is the picture (so the window and
// client rectangles agree), painted on WM_PAINT and WM_PRINTCLIENT; right button presses and releases on
// standard output, commands from standard input.
#include <windows.h>
#include <windowsx.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "standins/program_env.h"
#include "standins/wowstrip/strip_picture.h"

namespace devicesim::wowstrip {
namespace {

constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: a heap-allocated std::string, the line

// Window procedures get no pointer of ours, so they read the options from here. runStrip fills
// them before it creates the window, whose first WM_PAINT needs the picture.
StripOptions options;
HWND cover = nullptr;

// Flushes after each line, because output to a pipe is otherwise buffered and the reader would
// wait for an answer already given.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::wstring wide(const std::string& text) {
  // The first call has no buffer and returns the length in wide characters; the second fills a
  // string of that size. The explicit byte count keeps a terminator out of the result.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

void paintPicture(HDC dc) {
  const StripPicture& p = options.picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.w;
  info.bmiHeader.biHeight = -p.h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, p.w, p.h, 0, 0, 0, p.h, p.rgb.data(), &info, DIB_RGB_COLORS);
}

void runCommand(HWND window, const std::string& line) {
  StripCommand c = parseCommand(line);
  switch (c.kind) {
    case StripCommand::minimise:
      ShowWindow(window, SW_MINIMIZE);
      break;
    case StripCommand::restore:
      ShowWindow(window, SW_RESTORE);
      break;
    case StripCommand::cover:
      // The old cover goes first, so there is at most one and the handle is not lost.
      if (cover) DestroyWindow(cover);
      // From client to screen coordinates: with --at 100,50 a "cover 10 20 ..." lands at 110,70.
      cover = CreateWindowExW(WS_EX_TOPMOST, L"WowStripCover", L"cover", WS_POPUP | WS_VISIBLE, options.x + c.x,
                              options.y + c.y, c.w, c.h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      UpdateWindow(cover);
      break;
    case StripCommand::uncover:
      if (cover) DestroyWindow(cover);
      cover = nullptr;
      break;
    case StripCommand::paint:
      // InvalidateRect only marks the area; UpdateWindow then has WM_PAINT handled before it
      // returns, so the repaint comes before the "ok" line.
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
      break;
    case StripCommand::quit:
      // Ends the message loop in runStrip. Quit returns early and so gets no "ok" answer.
      PostQuitMessage(0);
      return;
    case StripCommand::bad:
      say("bad " + line);
      return;
  }
  say("ok " + line);
}

LRESULT CALLBACK stripProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(window, &ps);
      paintPicture(dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (options.printClient) paintPicture(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      say(std::string("right ") + (msg == WM_RBUTTONDOWN ? "down " : "up ") + std::to_string(GET_X_LPARAM(lp)) + " " +
          std::to_string(GET_Y_LPARAM(lp)));
      return 0;
    case kCommandMessage: {
      // The message carries ownership of the string, so it is deleted here once the command has
      // run.
      std::string* line = reinterpret_cast<std::string*>(lp);
      runCommand(window, *line);
      delete line;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, msg, wp, lp);
}

// Fills just the part that needs painting. kCoverColor 0x203040 is taken apart into red 0x20,
// green 0x30 and blue 0x40, which RGB packs as 0x403020.
LRESULT CALLBACK coverProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // COLORREF keeps red in the low byte.
    HBRUSH brush = CreateSolidBrush(RGB(kCoverColor >> 16 & 0xFF, kCoverColor >> 8 & 0xFF, kCoverColor & 0xFF));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, msg, wp, lp);
}

// Returns 2 for a bad command line, 1 when a class or the window cannot be made, and 0 after the
// message loop ends. Output is made binary first, before any line is written.
int runStrip(int argc, char** argv) {
  standin::useBinaryOutput();
  if (std::string err = parseOptions(standin::utf8Arguments(argc, argv), &options); !err.empty()) {
    std::fprintf(stderr, "wowstrip: %s\n", err.c_str());
    return 2;
  }
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSW strip{};
  strip.lpfnWndProc = stripProc;
  strip.hInstance = self;
  strip.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  strip.lpszClassName = L"WowStrip";
  WNDCLASSW coverClass = strip;
  coverClass.lpfnWndProc = coverProc;
  coverClass.lpszClassName = L"WowStripCover";
  if (!RegisterClassW(&strip) || !RegisterClassW(&coverClass)) return 1;
  HWND window = CreateWindowExW(0, L"WowStrip", wide(options.title).c_str(), WS_POPUP | WS_VISIBLE, options.x,
                                options.y, options.picture.w, options.picture.h, nullptr, nullptr, self, nullptr);
  if (!window) {
    std::fprintf(stderr, "wowstrip: no window (%lu)\n", GetLastError());
    return 1;
  }
  // Paints before "ready" is printed, so whoever reads that line finds the window already drawn.
  // The number in it is the window handle in decimal.
  UpdateWindow(window);
  say("ready " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
  // Standard input is read on a thread of its own; each line goes to the window's thread to run there.
  std::thread([window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // The answer repeats the line, so a carriage return left over from "\r\n" would show up in
      // it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      PostMessageW(window, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line)));
    }
    // End of input counts as "quit", so the window does not outlive the program that drives it.
    // The thread is detached because it may still be blocked in getline when the window side
    // quits.
    PostMessageW(window, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
  }).detach();
  MSG msg;
  // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace
}  // namespace devicesim::wowstrip

int main(int argc, char** argv) { return devicesim::wowstrip::runStrip(argc, argv); }
