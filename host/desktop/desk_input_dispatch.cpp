/*
 * Turns a viewer's decoded message into mouse, keyboard and clipboard calls on one target. The
 * message type selects the branch in apply, and a type it does not know gives false, which leaves
 * the message to the caller. Key messages also update held_, from which the destructor sends the
 * outstanding releases.
 */
#include "desktop/desk_input_dispatch.h"

#include "base/json.h"
#include "base/log.h"
#include "desktop/clipboard.h"
#include "desktop/input.h"
#include "desktop/input_math.h"
#include "desktop/paste_flood.h"
#include "desktop/window_focus.h"
#include "relay/phones.h"

namespace host::desktop {

bool deskInput::apply(const deskMessage& m) {
  const std::string& t = m.t;
  if (t == "mm") {
    DeskPoint p = mapTarget(win_, false, m.x, m.y);
    sendMouse(kMouseMove, 0, p.x, p.y);
  } else if (t == "md" || t == "mu") {
    bool down = t == "md";
    DeskPoint p = mapTarget(win_, down, m.x, m.y);
    inButton(m.b == "r", down, p.x, p.y);
  } else if (t == "wheel") {
    DeskPoint p = mapTarget(win_, false, m.x, m.y);
    sendMouse(kMouseMove | kMouseWheel, m.d, p.x, p.y);
  } else if (t == "mrel") {
    inRelMove(m.x, m.y);
  } else if (t == "rdown") {
    focusTarget(win_);
    inRightHold(true);
  } else if (t == "rup") {
    inRightHold(false);
  } else if (t == "kd" || t == "ku") {
    key(m.k, t == "ku");
  } else if (t == "text") {
    focusSoon(win_);
    sendText(m.text);
  } else if (t == "combo") {
    focusSoon(win_);
    sendCombo(m.keys);
  } else if (t == "clip_set") {
    clipSet(m);
  } else {
    return false;
  }
  return true;
}

// A repeated press adds nothing to the set, so one release per name is sent at the end. inKey is
// used only when keyToTarget returns false.
void deskInput::key(const std::string& name, bool up) {
  if (up)
    held_.erase(name);
  else
    held_.insert(name);
  if (!keyToTarget(win_, name, up)) inKey(name, up);
}

void deskInput::releaseHeld() {
  for (const auto& name : held_)
    if (!keyToTarget(win_, name, true)) inKey(name, true);
  held_.clear();
}

void deskInput::clipSet(const deskMessage& m) {
  bool paste = m.b == "paste";
  // A paste that pasteFlood takes ends here: the clipboard is not written and no Ctrl+V follows.
  if (paste && pasteFlood(m.text)) return;
  // The game add-on's chat commands, worth a line in the log: who sent which.
  if (m.text.find("/fnp") != std::string::npos)
    logf("魔獸指令 \"{}\" 來自 {}（{}）", jsonEsc(m.text), phoneName(token_), win_);
  setWinClipboard(m.text);
  // The keys go out after the clipboard is written, because Ctrl+V pastes whatever it holds then.
  if (paste) {
    focusSoon(win_);
    sendCombo({"ctrl", "v"});
  }
}

}  // namespace host::desktop
