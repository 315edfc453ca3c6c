// Window targeting on X through the EWMH properties a window manager publishes, with fall-backs for a bare
// server (no manager: the root's children are the top-level windows).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "desktop/window_ops.h"
#include "desktop/x11/keysyms.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

namespace {

// WindowHandle and Window are both integers, so this only changes the type; the range check is
// plausible's job and comes first.
Window toWindow(WindowHandle h) { return static_cast<Window>(h); }
// Turns away 0, which is None in X, and ids above kMaxXid before the display is locked. An id that
// passes may still name no window, so the requests made with it run under an ErrorTrap.
bool plausible(WindowHandle h) { return h != 0 && h <= x11::kMaxXid; }

// With False the server creates a name it does not know yet, so the atom can be used even when
// nobody has published it; reading such a property then finds nothing.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The items of a 32-bit property (XIDs, atoms, cardinals), or nothing when it is absent or of another type.
std::optional<std::vector<unsigned long>> listProperty(Display* d, Window w, Atom prop, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  x11::ErrorTrap trap(d);
  // The length counts 32-bit units, so at most the first 4096 items are returned. A property that
  // exists but is empty gives an empty vector, not nullopt, and callers test for both before
  // taking item 0.
  int rc = XGetWindowProperty(d, w, prop, 0, 4096, False, type, &actualType, &format, &count, &after, &data);
  // failed() waits for the server, so an error for a window that has just closed is known before
  // the data is used.
  if (rc != Success || trap.failed() || actualType != type || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands 32-bit items over as longs.
  auto* items = reinterpret_cast<unsigned long*>(data);
  std::vector<unsigned long> out(items, items + count);
  XFree(data);
  return out;
}

bool hasAtom(Display* d, Window w, const char* prop, const char* value) {
  auto atoms = listProperty(d, w, atom(d, prop), XA_ATOM);
  return atoms && std::find(atoms->begin(), atoms->end(), atom(d, value)) != atoms->end();
}

// WM_STATE has itself as its type, and its first item is the state. The EWMH hidden flag is asked
// whenever that item is missing or not IconicState, so either source is enough.
bool iconic(Display* d, Window w) {
  Atom wmState = atom(d, "WM_STATE");
  auto state = listProperty(d, w, wmState, wmState);
  if (state && !state->empty() && (*state)[0] == IconicState) return true;
  return hasAtom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
}

// Override-redirect windows, such as menus and tooltips, bypass the manager and count as tools at
// once. After that, one type other than normal or dialog decides: a list of UTILITY and NORMAL
// gives true. A window without types is judged by its skip-taskbar state.
bool toolWindow(Display* d, Window w, const XWindowAttributes& attrs) {
  if (attrs.override_redirect) return true;
  if (auto types = listProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM); types && !types->empty()) {
    Atom normal = atom(d, "_NET_WM_WINDOW_TYPE_NORMAL"), dialog = atom(d, "_NET_WM_WINDOW_TYPE_DIALOG");
    for (unsigned long t : *types)
      if (t != normal && t != dialog) return true;
  }
  return hasAtom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
}

std::optional<unsigned long> windowPid(Display* d, Window w) {
  if (auto pid = listProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL); pid && !pid->empty()) return (*pid)[0];
  // Clients that do not publish their pid: the server knows the connection's peer.
  int event = 0, error = 0;
  // The client-id request needs the X-Resource extension; a server without it leaves the pid
  // unknown.
  if (!XResQueryExtension(d, &event, &error)) return std::nullopt;
  XResClientIdSpec query{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  x11::ErrorTrap trap(d);
  if (XResQueryClientIds(d, 1, &query, &count, &values) != Success || trap.failed()) return std::nullopt;
  std::optional<unsigned long> pid;
  for (long i = 0; i < count; ++i) {
    pid_t p = XResGetClientPid(&values[i]);
    // XResGetClientPid gives -1 for an entry that holds no pid, so only positive values are taken.
    if (p > 0) pid = static_cast<unsigned long>(p);
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

// The top-level window (a child of the root) that holds w.
Window topLevelOf(Display* d, Window w) {
  Window root = DefaultRootWindow(d);
  // Climbs one parent per round: with focus in A, A inside B and B on the root, the first round
  // moves to B and the second returns it. Under a reparenting manager the result is the manager's
  // frame. The root itself, or a window that vanishes on the way, gives 0.
  while (w && w != root) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    x11::ErrorTrap trap(d);
    if (!XQueryTree(d, w, &r, &parent, &children, &n) || trap.failed()) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

}  // namespace

std::vector<TopWindow> topLevelWindows() {
  x11::DisplayLock dpy;
  std::vector<TopWindow> out;
  if (!dpy) return out;
  Display* d = dpy.get();
  Window root = DefaultRootWindow(d);
  std::vector<unsigned long> candidates;
  // A published list is used even when it is empty; the root's children are read only when the
  // property is absent or unreadable.
  if (auto clients = listProperty(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW)) {
    candidates = *clients;
  } else {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &n) && children) {
      candidates.assign(children, children + n);
      XFree(children);
    }
  }
  for (unsigned long w : candidates) {
    XWindowAttributes attrs{};
    x11::ErrorTrap trap(d);
    // A window can close between the listing and this request. It has its own trap, so it is
    // skipped without spoiling the ones after it.
    if (!XGetWindowAttributes(d, w, &attrs) || trap.failed()) continue;
    TopWindow t;
    t.handle = w;
    // Managers unmap minimised windows: iconic ones count as shown.
    t.visible = attrs.map_state == IsViewable || iconic(d, w);
    t.tool = toolWindow(d, w, attrs);
    out.push_back(t);
  }
  return out;
}

std::string winTitle(WindowHandle h) {
  if (!plausible(h)) return {};
  x11::DisplayLock dpy;
  if (!dpy) return {};
  Display* d = dpy.get();
  Atom utf8 = atom(d, "UTF8_STRING");
  {
    // This scope ends the first trap before WM_NAME is tried, so an error here does not count
    // against the fall-back.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap(d);
    // 16384 units of four bytes allow a title of up to 64 KiB. With format 8, count is in bytes,
    // which is what the string constructor needs.
    int rc = XGetWindowProperty(d, toWindow(h), atom(d, "_NET_WM_NAME"), 0, 16384, False, utf8, &type, &format,
                                &count, &after, &data);
    bool ok = rc == Success && !trap.failed() && type == utf8 && format == 8 && data;
    std::string title = ok ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    if (!title.empty()) return title;
  }
  XTextProperty prop{};
  x11::ErrorTrap trap(d);
  if (!XGetWMName(d, toWindow(h), &prop) || trap.failed() || !prop.value) return {};
  std::string title;
  char** list = nullptr;
  int n = 0;
  // WM_NAME may be STRING (Latin-1) or COMPOUND_TEXT; Xlib converts both.
  if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
    // A positive result is the number of characters that could not be converted, and the list is
    // still valid then; only negative results are errors. The parts are joined without a
    // separator.
    for (int i = 0; i < n; ++i) title += list[i];
    XFreeStringList(list);
  }
  XFree(prop.value);
  return title;
}

std::string winExe(WindowHandle h) {
  if (!plausible(h)) return {};
  std::optional<unsigned long> pid;
  {
    // The lock covers only the X queries and is released before /proc is read, so other threads
    // can use the display meanwhile.
    x11::DisplayLock dpy;
    if (!dpy) return {};
    pid = windowPid(dpy.get(), toWindow(h));
  }
  if (!pid) return {};
  std::error_code ec;
  // The link cannot be read when the process has ended or belongs to another user; the name is
  // then empty. A target of /usr/bin/foo gives "foo".
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

bool windowMinimised(WindowHandle h) {
  if (!plausible(h)) return false;
  x11::DisplayLock dpy;
  return dpy && iconic(dpy.get(), toWindow(h));
}

WindowHandle foregroundWindow() {
  x11::DisplayLock dpy;
  if (!dpy) return 0;
  Display* d = dpy.get();
  // A manager publishes 0 here when no window is active, so a zero item goes on to the input
  // focus.
  if (auto active = listProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
      active && !active->empty() && (*active)[0])
    return (*active)[0];
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // None and PointerRoot are special focus values, not windows that could be climbed from.
  if (focus == None || focus == PointerRoot) return 0;
  return topLevelOf(d, focus);
}

void activateWindow(WindowHandle h) {
  if (!plausible(h)) return;
  x11::DisplayLock dpy;
  if (!dpy) return;
  Display* d = dpy.get();
  Window root = DefaultRootWindow(d);
  // Reading failed() at the end sends the queued requests and waits for them, so their errors
  // reach this trap while it lives. The answer is dropped because the function reports nothing.
  x11::ErrorTrap trap(d);
  if (hasAtom(d, root, "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW")) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = toWindow(h);
    ev.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // source: a pager, which managers obey without focus-stealing rules
    ev.xclient.data.l[1] = CurrentTime;
    // The message goes to the root with the substructure masks because that is where a manager
    // listens; the window field says which window is meant.
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    XMapRaised(d, toWindow(h));
    // Focusing a window that is not viewable is a BadMatch error, so the map has to be handled
    // before the focus request.
    XSync(d, False);
    XSetInputFocus(d, toWindow(h), RevertToParent, CurrentTime);
  }
  (void)trap.failed();
}

void postKeyToWindow(WindowHandle h, std::uint16_t vk, bool up) {
  if (!plausible(h)) return;
  unsigned long sym = x11::vkToKeysym(vk);
  if (!sym) return;
  x11::DisplayLock dpy;
  if (!dpy) return;
  Display* d = dpy.get();
  KeyCode code = XKeysymToKeycode(d, sym);
  if (!code) return;
  x11::ErrorTrap trap(d);
  if (!up) {
    // Toolkits hand keys to their own focus window only, and drop them while they think they have none (Tk
    // does): a focus-in sent to the window alone makes it take them, without taking the real focus from the
    // window in front.
    XEvent focus{};
    focus.xfocus.type = FocusIn;
    focus.xfocus.display = d;
    focus.xfocus.window = toWindow(h);
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyAncestor;
    XSendEvent(d, toWindow(h), True, FocusChangeMask, &focus);
  }
  XEvent ev{};
  ev.xkey.type = up ? KeyRelease : KeyPress;
  ev.xkey.display = d;
  ev.xkey.window = toWindow(h);
  ev.xkey.root = DefaultRootWindow(d);
  ev.xkey.subwindow = None;
  ev.xkey.time = CurrentTime;
  ev.xkey.same_screen = True;
  ev.xkey.keycode = code;
  XSendEvent(d, toWindow(h), True, up ? KeyReleaseMask : KeyPressMask, &ev);
  (void)trap.failed();
}

void unminimiseWindow(WindowHandle h) {
  if (!plausible(h)) return;
  x11::DisplayLock dpy;
  if (!dpy) return;
  x11::ErrorTrap trap(dpy.get());
  // Mapping is how a client asks for an iconic window to return to its normal state; focus is not
  // requested here.
  XMapWindow(dpy.get(), toWindow(h));
  (void)trap.failed();
}

// Takes no lock of its own: winRect locks the shared display, and that mutex is not recursive, so
// holding it here would deadlock.
WinRect windowPlacement(WindowHandle h) { return winRect(h); }

WinRect workArea() {
  x11::DisplayLock dpy;
  if (!dpy) return {};
  Display* d = dpy.get();
  WinRect r;
  // The property holds x, y, width and height for each desktop, and the first four items are used.
  // 0, 30, 1920, 1050 becomes left 0, top 30, right 1920, bottom 1080. Without it the whole
  // default screen is the work area.
  if (auto area = listProperty(d, DefaultRootWindow(d), atom(d, "_NET_WORKAREA"), XA_CARDINAL); area && area->size() >= 4) {
    r.left = static_cast<std::int32_t>((*area)[0]);
    r.top = static_cast<std::int32_t>((*area)[1]);
    r.right = r.left + static_cast<std::int32_t>((*area)[2]);
    r.bottom = r.top + static_cast<std::int32_t>((*area)[3]);
  } else {
    int screen = DefaultScreen(d);
    r.right = DisplayWidth(d, screen);
    r.bottom = DisplayHeight(d, screen);
  }
  r.ok = r.left < r.right && r.top < r.bottom;
  return r;
}

void setWinRect(WindowHandle h, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  if (!plausible(h)) return;
  // The subtraction is done in 64 bits because edges at the two ends of the int32 range would
  // overflow; their width of 4294967295 is then refused by the size check.
  std::int64_t w = std::int64_t{right} - left, hgt = std::int64_t{bottom} - top;
  // X sizes are 16-bit and never 0.
  if (w <= 0 || hgt <= 0 || w > 65535 || hgt > 65535) return;
  x11::DisplayLock dpy;
  if (!dpy) return;
  x11::ErrorTrap trap(dpy.get());
  XMoveResizeWindow(dpy.get(), toWindow(h), left, top, static_cast<unsigned>(w), static_cast<unsigned>(hgt));
  (void)trap.failed();
}

// X geometry is already in pixels, so there is nothing to switch on.
void makeDpiAware() {}

}  // namespace host::desktop
