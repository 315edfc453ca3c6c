// The X clipboard (the CLIPBOARD selection). X keeps no copy of its own: the host owns the selection with a
// hidden window whose thread answers other clients until one of them takes it over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <utility>

#include "base/task.h"
#include "desktop/clipboard.h"
#include "desktop/clipboard_text.h"
#include "desktop/input_math.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

namespace {

using Clock = std::chrono::steady_clock;
// A reader stops collecting here: four bytes a unit hold every text of kClipboardMaxUnits units.
constexpr std::size_t kMaxReadBytes = 4 * kClipboardMaxUnits;
constexpr std::chrono::milliseconds kReadLimit{1000};

std::string latin1Of(const std::string& utf8) {
  std::string out;
  for (char32_t cp : utf8CodePoints(utf8)) out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
  return out;
}

// The selection owner: its own connection, window and thread.
class ClipboardOwner {
 public:
  static ClipboardOwner& get() {
    static ClipboardOwner owner;
    return owner;
  }

  bool set(std::string text) {
    std::unique_lock lock(mu_);
    if (!start(lock)) return false;
    pending_ = std::move(text);
    ++asked_;
    std::uint64_t ticket = asked_;
    // Wake the owner thread through the server: its connection is its own.
    {
      x11::DisplayLock dpy;
      if (!dpy) return false;
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = window_;
      ev.xclient.message_type = XInternAtom(dpy.get(), "CORVANE_CLIP_TAKE", False);
      ev.xclient.format = 32;
      x11::ErrorTrap trap(dpy.get());
      XSendEvent(dpy.get(), window_, False, NoEventMask, &ev);
      if (trap.failed()) return false;
    }
    bool answered = cv_.wait_for(lock, kReadLimit, [&] { return done_ >= ticket; });
    return answered && owning_ && text_ == pending_;
  }

  // The host's own text while it owns the selection.
  std::optional<std::string> ownText() {
    std::lock_guard lock(mu_);
    if (!owning_) return std::nullopt;
    return text_;
  }

 private:
  struct Transfer {
    std::string data;
    std::size_t sent = 0;
    Atom type = 0;
  };

  bool start(std::unique_lock<std::mutex>&) {
    if (dpy_) return true;
    dpy_ = x11::openOwnDisplay();
    if (!dpy_) return false;
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    take_ = XInternAtom(dpy_, "CORVANE_CLIP_TAKE", False);
    XSync(dpy_, False);
    if (startTask("clip-owner", [this] { serve(); })) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
      return false;
    }
    return true;
  }

  void serve() {
    // Large answers go in pieces of a quarter of the largest request.
    chunk_ = std::max<long>(4096, XMaxRequestSize(dpy_) * 4 / 4);
    for (;;) {
      XEvent ev;
      if (!x11::waitForEvent(dpy_, std::nullopt, &ev)) break;
      switch (ev.type) {
        case ClientMessage:
          if (ev.xclient.message_type == take_) takeSelection();
          break;
        case SelectionClear:
          if (ev.xselectionclear.selection == clipboard_) {
            std::lock_guard lock(mu_);
            owning_ = false;
          }
          break;
        case SelectionRequest:
          answer(ev.xselectionrequest);
          break;
        case PropertyNotify:
          if (ev.xproperty.state == PropertyDelete) continueTransfer(ev.xproperty.window, ev.xproperty.atom);
          break;
        default:
          break;
      }
    }
    // The server went away: the next set starts over on a new connection (the lost one is never closed).
    std::lock_guard lock(mu_);
    owning_ = false;
    dpy_ = nullptr;
    transfers_.clear();
  }

  void takeSelection() {
    std::lock_guard lock(mu_);
    text_ = pending_;
    XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
    owning_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    done_ = asked_;
    cv_.notify_all();
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // Obsolete clients name no property: the target's name serves.
    Atom property = req.property == None ? req.target : req.property;
    std::optional<std::string> text = ownText();
    x11::ErrorTrap trap(dpy_);
    if (text && req.selection == clipboard_) {
      if (req.target == targets_) {
        Atom offered[] = {targets_, utf8_, XA_STRING};
        XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 3);
        reply.property = property;
      } else if (req.target == utf8_ || req.target == XA_STRING) {
        std::string data = req.target == utf8_ ? *text : latin1Of(*text);
        if (data.size() > static_cast<std::size_t>(chunk_)) {
          // INCR: announce the size, then a piece each time the requestor deletes the property.
          long size = static_cast<long>(data.size());
          XSelectInput(dpy_, req.requestor, PropertyChangeMask);
          XChangeProperty(dpy_, req.requestor, property, incr_, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&size), 1);
          transfers_[{req.requestor, property}] = Transfer{std::move(data), 0, req.target};
        } else {
          XChangeProperty(dpy_, req.requestor, property, req.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        }
        reply.property = property;
      }
    }
    XSendEvent(dpy_, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
    if (trap.failed()) transfers_.erase({req.requestor, property});
  }

  void continueTransfer(Window requestor, Atom property) {
    auto it = transfers_.find({requestor, property});
    if (it == transfers_.end()) return;
    Transfer& t = it->second;
    std::size_t n = std::min<std::size_t>(chunk_, t.data.size() - t.sent);
    x11::ErrorTrap trap(dpy_);
    XChangeProperty(dpy_, requestor, property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data.data() + t.sent), static_cast<int>(n));
    t.sent += n;
    // The empty piece ends the transfer; a requestor that went away ends it too.
    if (n == 0 || trap.failed()) transfers_.erase(it);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  Display* dpy_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, utf8_ = 0, incr_ = 0, take_ = 0;
  long chunk_ = 65536;
  std::string text_, pending_;
  bool owning_ = false;
  std::uint64_t asked_ = 0, done_ = 0;
  std::map<std::pair<Window, Atom>, Transfer> transfers_;
};

// Waits for an event of the reader's window until the deadline.
bool nextEvent(Display* d, Clock::time_point deadline, XEvent* ev) { return x11::waitForEvent(d, deadline, ev); }

// Reads and deletes the property; false when it is not there.
bool takeProperty(Display* d, Window w, Atom prop, Atom* type, std::string* data) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, static_cast<long>(kMaxReadBytes / 4), True, AnyPropertyType, type, &format,
                         &count, &after, &bytes) != Success)
    return false;
  if (bytes && format == 8) data->assign(reinterpret_cast<char*>(bytes), count);
  else data->clear();
  if (bytes) XFree(bytes);
  return true;
}

std::string readSelection(Display* d) {
  auto deadline = Clock::now() + kReadLimit;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom incr = XInternAtom(d, "INCR", False), prop = XInternAtom(d, "CORVANE_CLIP", False);
  XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  for (;;) {
    if (!nextEvent(d, deadline, &ev)) return {};
    if (ev.type == SelectionNotify && ev.xselection.requestor == w) break;
  }
  if (ev.xselection.property == None) return {};
  Atom type = 0;
  std::string text;
  if (!takeProperty(d, w, prop, &type, &text)) return {};
  if (type != incr) return text;
  // INCR: each piece arrives as a new value of the property; the empty one ends it.
  text.clear();
  for (;;) {
    if (!nextEvent(d, deadline, &ev)) return {};
    if (ev.type != PropertyNotify || ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
    std::string piece;
    if (!takeProperty(d, w, prop, &type, &piece)) return {};
    if (piece.empty()) return text;
    text += piece;
    // A sender that never stops: what is kept is already here.
    if (text.size() >= kMaxReadBytes) return text;
  }
}

}  // namespace

bool setWinClipboard(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  return ClipboardOwner::get().set(std::string(text));
}

std::string getWinClipboard() {
  if (auto own = ClipboardOwner::get().ownText()) return std::string(clipboardCut(*own));
  Display* d = x11::openOwnDisplay();
  if (!d) return {};
  std::string text;
  {
    x11::ErrorTrap trap(d);
    text = readSelection(d);
  }
  XCloseDisplay(d);
  return std::string(clipboardCut(text));
}

}  // namespace host::desktop
