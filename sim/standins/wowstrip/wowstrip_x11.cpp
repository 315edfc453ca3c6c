// The game window stand-in as an X client: one top-level window painting the picture, right button presses
// and releases reported on standard output, commands read from standard input.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "standins/program_env.h"
#include "standins/wowstrip/strip_picture.h"

namespace devicesim::wowstrip {
namespace {

// The flush matters on a pipe, where a buffered answer would leave the reader waiting.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Holds the picture window and the optional cover. The loop in runStrip passes X events to handle,
// and readCommands passes commands to run, both on the same thread, so the members need no lock.
// The options are kept by reference and must outlive this object.
class StripWindow {
 public:
  StripWindow(Display* d, StripOptions& o) : d_(d), o_(o) {
    XSetWindowAttributes attrs{};
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    win_ = XCreateWindow(d, DefaultRootWindow(d), o.x, o.y, o.picture.w, o.picture.h, 0, CopyFromParent,
                         InputOutput, CopyFromParent, CWEventMask, &attrs);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, win_, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.title.data()), static_cast<int>(o.title.size()));
    XStoreName(d, win_, o.title.c_str());
    // How a desktop tells which program owns the window.
    long pid = ::getpid();
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so pid must not
    // become an int.
    XChangeProperty(d, win_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // Without a window manager the position asked for is where the window goes.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    XSetWMNormalHints(d, win_, &hints);
    gc_ = XCreateGC(d, win_, 0, nullptr);
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    // The image points straight at the picture's pixels without copying them, so the vector must
    // not be resized while the image exists. A line length of 0 lets Xlib work it out from the
    // width and the 32-bit padding.
    image_ = XCreateImage(d, visual, DefaultDepth(d, DefaultScreen(d)), ZPixmap, 0,
                          reinterpret_cast<char*>(o.picture.rgb.data()), o.picture.w, o.picture.h, 32, 0);
    setState(NormalState);
    XMapRaised(d, win_);
  }
  // At the normal end runStrip has already closed the display when this runs, so it must send no X
  // requests.
  ~StripWindow() {
    image_->data = nullptr;  // the picture owns the pixels
    XDestroyImage(image_);
  }

  Window id() const { return win_; }
  // The pixels are stored as 0x00RRGGBB in 32 bits and sent unconverted, so a screen with 16 bits
  // per pixel or another place for red is refused.
  bool usable() const { return image_ && image_->bits_per_pixel == 32 && image_->red_mask == 0xFF0000; }

  void handle(const XEvent& ev) {
    if (ev.xany.window != win_) return;
    if (ev.type == Expose) {
      const XExposeEvent& e = ev.xexpose;
      // Redraws just the exposed rectangle, with the same offset in image and window.
      XPutImage(d_, win_, gc_, image_, e.x, e.y, e.x, e.y, e.width, e.height);
      // count tells how many expose events are still to follow, so 0 means the last piece has been
      // painted. XSync waits until the server has drawn it, and ready_ keeps later exposures, as
      // after uncover, from printing the line again.
      if (e.count == 0 && !ready_) {
        XSync(d_, False);
        ready_ = true;
        say("ready " + std::to_string(win_));
      }
    } else if ((ev.type == ButtonPress || ev.type == ButtonRelease) && ev.xbutton.button == Button3) {
      say(std::string("right ") + (ev.type == ButtonPress ? "down " : "up ") + std::to_string(ev.xbutton.x) + " " +
          std::to_string(ev.xbutton.y));
    }
  }

  // Runs one command; false to end the program.
  bool run(const StripCommand& c) {
    switch (c.kind) {
      case StripCommand::minimise:
        // What a window manager does on iconify; bare X servers have none to ask.
        setState(IconicState);
        XUnmapWindow(d_, win_);
        break;
      case StripCommand::restore:
        setState(NormalState);
        XMapRaised(d_, win_);
        break;
      case StripCommand::cover:
        uncover();
        // Placed on the root window, so client coordinates get the --at offset added. The server
        // fills the window with its background colour, so the cover needs no event handling.
        cover_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), o_.x + c.x, o_.y + c.y, c.w, c.h, 0, 0, kCoverColor);
        XStoreName(d_, cover_, "cover");
        XMapRaised(d_, cover_);
        break;
      case StripCommand::uncover:
        uncover();
        break;
      case StripCommand::paint:
        XPutImage(d_, win_, gc_, image_, 0, 0, 0, 0, o_.picture.w, o_.picture.h);
        break;
      case StripCommand::quit:
        return false;
      case StripCommand::bad:
        return true;
    }
    // Waits until the server has carried out the requests, so that "ok" is printed after the
    // change and not before it.
    XSync(d_, False);
    return true;
  }

 private:
  void setState(long state) {
    Atom wmState = XInternAtom(d_, "WM_STATE", False);
    // The second value is the icon window, here none. The array is of long for the same reason as
    // the process id above.
    long value[2] = {state, 0};
    XChangeProperty(d_, win_, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value), 2);
  }
  void uncover() {
    if (cover_) XDestroyWindow(d_, cover_);
    cover_ = 0;
  }

  Display* d_;
  StripOptions& o_;
  Window win_ = 0, cover_ = 0;
  GC gc_;
  XImage* image_ = nullptr;
  bool ready_ = false;
};

// Complete lines of standard input as they come; false at its end.
bool readCommands(std::string* pending, StripWindow* window) {
  char buf[512];
  // A plain read rather than a buffered stream: lines held in a stream's buffer would be invisible
  // to poll.
  ssize_t n = ::read(0, buf, sizeof buf);
  if (n <= 0) return false;
  pending->append(buf, static_cast<size_t>(n));
  // One read may hold several lines or end inside one. "paint\nqu" runs paint and keeps "qu" until
  // the rest arrives.
  for (size_t nl; (nl = pending->find('\n')) != std::string::npos;) {
    std::string line = pending->substr(0, nl);
    pending->erase(0, nl + 1);
    StripCommand c = parseCommand(line);
    if (c.kind == StripCommand::bad) {
      say("bad " + line);
      continue;
    }
    if (!window->run(c)) return false;
    say("ok " + line);
  }
  return true;
}

int runStrip(int argc, char** argv) {
  StripOptions o;
  if (std::string err = parseOptions(standin::utf8Arguments(argc, argv), &o); !err.empty()) {
    std::fprintf(stderr, "wowstrip: %s\n", err.c_str());
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "wowstrip: no X display\n");
    return 1;
  }
  StripWindow window(d, o);
  if (!window.usable()) {
    std::fprintf(stderr, "wowstrip: needs a 24-bit TrueColor screen\n");
    return 1;
  }
  XFlush(d);
  std::string pending;
  while (true) {
    // Empties Xlib's own queue before waiting. The XSync calls may have read events off the
    // connection already, and poll would not wake up for those.
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      window.handle(ev);
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    // A poll cut short by a signal is simply tried again.
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & (POLLERR | POLLHUP)) break;
    // The test closing its end of the pipe ends the stand-in, as a player closes the game.
    if ((fds[1].revents & (POLLIN | POLLHUP)) && !readCommands(&pending, &window)) break;
  }
  XCloseDisplay(d);
  return 0;
}

}  // namespace
}  // namespace devicesim::wowstrip

int main(int argc, char** argv) { return devicesim::wowstrip::runStrip(argc, argv); }
