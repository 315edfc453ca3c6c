#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devicesim::wowstrip {

// The game window's client area as the stand-in paints it: 0x00RRGGBB per pixel, top row first. In memory
// that is the B, G, R, 0 byte order both X (32-bit TrueColor) and a top-down Windows DIB take as is.
struct StripPicture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> rgb;

  void reset(int width, int height, std::uint32_t fill);
  void set(int x, int y, std::uint32_t color);  // ignored outside the picture
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

// What the command line asks for.
struct StripOptions {
  int x = 0, y = 0;  // where the client area's top-left corner goes on the screen
  std::string title = "World of Warcraft";
  // Windows: whether the window draws itself when asked to print its client area. Off, a rendering of the
  // window comes back black while the screen still shows the strip.
  bool printClient = true;
  StripPicture picture;
};

// Reads the command line:
//   --size WxH            client area (default 300x200)
//   --at X,Y              the client area's top-left corner on the screen (default 0,0)
//   --fill RRGGBB         the rest of the client area (default 404040, no marker colour)
//   --strip PIXELS        pixels of row h-3 (the state strip)
//   --mark PIXELS         pixels of row h-4 (the target mark)
//   --row Y PIXELS        pixels of row Y from the top
//   --png FILE            a picture laid on the client area, bottom-left corners together
//   --title TEXT          window title
//   --no-print            Windows: leave print requests unanswered
// PIXELS lists items "x:RRGGBB" or "first-last:RRGGBB", separated by blanks or commas. Returns an error text,
// empty when the line was good.
std::string parseOptions(const std::vector<std::string>& args, StripOptions* out);

// One line of standard input.
struct StripCommand {
  enum Kind { minimise, restore, cover, uncover, paint, quit, bad } kind = bad;
  int x = 0, y = 0, w = 0, h = 0;  // cover: a rectangle in client coordinates
};
//   minimise | restore | cover X Y W H | uncover | paint (all of the window again, as a game's next frame) | quit
StripCommand parseCommand(const std::string& line);

// The colour of covering windows: no marker colour, and unlike the default fill.
constexpr std::uint32_t kCoverColor = 0x203040;

}  // namespace devicesim::wowstrip
