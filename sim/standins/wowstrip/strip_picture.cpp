/*
 * Turns command-line words into a finished pixel grid and input lines into commands, with no
 * window system involved. parseOptions makes two passes: the first settles size and fill so the
 * grid can be allocated, the second applies the painting options in the order given, so a later
 * one paints over an earlier one. Item lists and PNG files both end in StripPicture::set, which
 * drops what falls outside the grid. Errors travel up as text, an empty string meaning success,
 * and the first one ends the parse.
 */
#include "standins/wowstrip/strip_picture.h"

#include <charconv>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_WINDOWS_UTF8
#include <stb/stb_image.h>

namespace devicesim::wowstrip {

namespace {

// The whole text must be one decimal number: from_chars skips no blanks, and the end check refuses
// a tail. "12a" fails, though 12 has already been written to out.
bool toInt(const std::string& text, int* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool toColor(const std::string& text, std::uint32_t* out) {
  if (text.size() != 6) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + 6, *out, 16);
  return ec == std::errc() && end == text.data() + 6;
}

// Two numbers joined by sep ("300x200", "10,20").
bool toPair(const std::string& text, char sep, int* a, int* b) {
  size_t at = text.find(sep);
  return at != std::string::npos && toInt(text.substr(0, at), a) && toInt(text.substr(at + 1), b);
}

std::string paintPixels(const std::string& list, int row, StripPicture* p) {
  std::string items = list;
  for (char& c : items)
    if (c == ',') c = ' ';
  std::istringstream in(items);
  for (std::string item; in >> item;) {
    size_t colon = item.find(':');
    std::uint32_t color = 0;
    if (colon == std::string::npos || !toColor(item.substr(colon + 1), &color)) return "bad pixel item " + item;
    std::string span = item.substr(0, colon);
    int first = 0, last = 0;
    // A plain number is tried first; "10-12" fails there because of its tail, then splits at the
    // dash and paints x 10, 11 and 12.
    if (!toInt(span, &first)) {
      if (!toPair(span, '-', &first, &last) || last < first) return "bad pixel item " + item;
    } else {
      last = first;
    }
    for (int x = first; x <= last; ++x) p->set(x, row, color);
  }
  return "";
}

std::string paintPng(const std::string& file, StripPicture* p) {
  int w = 0, h = 0, channels = 0;
  // Asking for 3 channels makes stb_image convert any PNG to R, G, B bytes, which is why the pixel
  // step below is 3.
  stbi_uc* data = stbi_load(file.c_str(), &w, &h, &channels, 3);
  if (!data) return "cannot read " + file + ": " + stbi_failure_reason();
  // Lines up the bottom edges: 150 rows on a 200-row picture start at row 50. A taller image gives
  // a negative top, and set drops the rows above the picture.
  int top = p->h - h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const stbi_uc* px = data + (static_cast<size_t>(y) * w + x) * 3;
      p->set(x, top + y, std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2]);
    }
  stbi_image_free(data);
  return "";
}

}  // namespace

void StripPicture::reset(int width, int height, std::uint32_t fill) {
  w = width;
  h = height;
  rgb.assign(static_cast<size_t>(w) * h, fill);
}

void StripPicture::set(int x, int y, std::uint32_t color) {
  if (x >= 0 && y >= 0 && x < w && y < h) rgb[static_cast<size_t>(y) * w + x] = color;
}

std::string parseOptions(const std::vector<std::string>& args, StripOptions* out) {
  int w = 300, h = 200;
  std::uint32_t fill = 0x404040;
  // The size and fill come first whatever the order, since the pixels are painted over them.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--size" && (!toPair(args[i + 1], 'x', &w, &h) || w <= 0 || h <= 0 || w > 16384 || h > 16384))
      return "bad size " + args[i + 1];
    if (args[i] == "--fill" && !toColor(args[i + 1], &fill)) return "bad colour " + args[i + 1];
  }
  out->picture.reset(w, h, fill);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--no-print") {
      out->printClient = false;
      continue;
    }
    // "--row 5 0:FF0000" uses two words after the option, so i moves on by 2 here and by 1 more in
    // the loop header.
    size_t needs = opt == "--row" ? 2 : 1;
    if (i + needs >= args.size()) return "missing value after " + opt;
    const std::string& value = args[i + 1];
    std::string err;
    // Already applied by the first pass; the empty branch keeps these two from being reported as
    // unknown.
    if (opt == "--size" || opt == "--fill") {
    } else if (opt == "--at") {
      if (!toPair(value, ',', &out->x, &out->y)) err = "bad position " + value;
    } else if (opt == "--strip") {
      err = paintPixels(value, h - 3, &out->picture);
    } else if (opt == "--mark") {
      err = paintPixels(value, h - 4, &out->picture);
    } else if (opt == "--row") {
      int row = 0;
      err = toInt(value, &row) ? paintPixels(args[i + 2], row, &out->picture) : "bad row " + value;
    } else if (opt == "--png") {
      err = paintPng(value, &out->picture);
    } else if (opt == "--title") {
      out->title = value;
    } else {
      err = "unknown option " + opt;
    }
    if (!err.empty()) return err;
    i += needs;
  }
  return "";
}

StripCommand parseCommand(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  StripCommand c;
  if (word == "minimise") c.kind = StripCommand::minimise;
  if (word == "restore") c.kind = StripCommand::restore;
  if (word == "uncover") c.kind = StripCommand::uncover;
  if (word == "paint") c.kind = StripCommand::paint;
  if (word == "quit") c.kind = StripCommand::quit;
  if (word == "cover") {
    // A missing or non-numeric field leaves kind at its default, bad, and the failed stream also
    // makes the trailing-word test below fail.
    if (in >> c.x >> c.y >> c.w >> c.h && c.w > 0 && c.h > 0) c.kind = StripCommand::cover;
  }
  std::string rest;
  if (in >> rest) c.kind = StripCommand::bad;  // trailing words: a typo, not a command
  return c;
}

}  // namespace devicesim::wowstrip
