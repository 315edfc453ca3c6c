/*
 * Builds the text of dumpsys and getprop style reports from the current Device fields. Nothing is
 * cached or changed, so each call reflects the state at that moment. The foreground package, the
 * keyboard flag and the recent task list supply the variable parts, and the rest is fixed filler.
 * The API level picks between older and newer record layouts, with the change at 29. All component
 * names come from mainActivity, so the reports agree on a package's activity.
 */
#include "device/reports.h"

#include <map>

#include "device/device.h"

namespace devicesim {

static std::string mainActivity(const std::string& pkg) {
  if (pkg == "com.android.launcher3") return pkg + "/.uioverrides.QuickstepLauncher";
  return pkg + "/.MainActivity";
}

std::string inputMethodReport(const Device& d) {
  std::string out =
      "Current Input Method Manager state:\n"
      "  Input Methods: mMethodMapUpdateCount=3 mBindInstantServiceAllowed=false\n"
      "  InputMethod #0:\n"
      "    mId=com.android.inputmethod.latin/.LatinIME mSettingsActivityName=com.android.inputmethod.latin.settings.SettingsActivity\n"
      "  mCurMethodId=com.android.inputmethod.latin/.LatinIME\n"
      "  mCurFocusedWindow=Window{5e21a9 u0 " + (d.fg.empty() ? std::string("StatusBar") : mainActivity(d.fg)) + "}\n";
  // The keyboard flag drives the text box block as well as both the mShowRequested and mInputShown
  // values below, so a parser sees the same answer whichever it reads.
  if (d.ime) {
    out += "  mCurrentTextBoxAttribute: inputType=0x1 imeOptions=0x6 privateImeOptions=null\n"
           "    actionLabel=null actionId=0\n"
           "    initialSelStart=0 initialSelEnd=0 initialCapsMode=0x0\n"
           "    hintText=null label=null\n"
           "    packageName=" + d.fg + " fieldId=2131230890 fieldName=null\n";
  } else {
    out += "  mCurrentTextBoxAttribute: null\n";
  }
  out += std::string("  mShowRequested=") + (d.ime ? "true" : "false") +
         " mShowExplicitlyRequested=false mShowForced=false mInputShown=" + (d.ime ? "true" : "false") + "\n";
  return out;
}

std::string windowReport(const Device& d) {
  std::string focus, focusedApp;
  // Three cases: an empty fg means nothing has focus, a name without a dot is a system window such
  // as "StatusBar" with focus but no focused app, and a dotted name is a package with both.
  if (d.fg.empty()) {
    focus = "null";
    focusedApp = "null";
  } else if (d.fg.find('.') == std::string::npos) {
    // A system window without an app behind it.
    focus = "Window{2f1d7c u0 " + d.fg + "}";
    focusedApp = "null";
  } else {
    std::string activity = mainActivity(d.fg);
    // The window title spells the class out in full, while the activity record keeps the short
    // form. For com.example.game the window shows "com.example.game/com.example.game.MainActivity"
    // and the record shows "com.example.game/.MainActivity".
    focus = "Window{8c4e2a u0 " + d.fg + "/" + d.fg + activity.substr(activity.find('/') + 1) + "}";
    std::string record = "ActivityRecord{4f5a6b u0 " + activity + " t12}";
    // Below API 29 the activity record is wrapped in an AppWindowToken, so a parser has to find it
    // one level deeper.
    focusedApp = d.api >= 29 ? record : "AppWindowToken{7a8b9c token=Token{1c2d3e " + record + "}}";
  }
  return "WINDOW MANAGER WINDOWS (dumpsys window windows)\n"
         "  Window #0 Window{3b9f01 u0 NavigationBar}:\n"
         "    mDisplayId=0 stackId=0 mSession=Session{9a8b7c 1234:u0a10040} mClient=android.os.BinderProxy@d1e2f3\n"
         "    mOwnerUid=10040 mShowToOwnerOnly=false package=com.android.systemui appop=NONE\n"
         "  Window #1 Window{2f1d7c u0 StatusBar}:\n"
         "    mDisplayId=0 stackId=0 mSession=Session{9a8b7c 1234:u0a10040} mClient=android.os.BinderProxy@a4b5c6\n"
         "\n"
         "  mGlobalConfiguration={1.0 ?mcc?mnc [zh_TW] ldltr sw360dp w360dp h640dp 320dpi nrml port finger -keyb/v/h -nav/h}\n"
         "  mHasPermanentDpad=false\n"
         "  mTopFocusedDisplayId=0\n"
         "  mCurrentFocus=" + focus + "\n"
         "  mFocusedApp=" + focusedApp + "\n"
         "  mInputMethodTarget=" + focus + "\n";
}

std::string recentTasksReport(const Device& d) {
  std::string out =
      "ACTIVITY MANAGER RECENT TASKS (dumpsys activity recents)\n"
      "  mRecentsUid=10040\n"
      "  mRecentsComponent=ComponentInfo{com.android.launcher3/com.android.quickstep.RecentsActivity}\n"
      "  mFreezeTaskListReordering=false\n"
      "\n"
      "  Recent tasks:\n";
  bool newStyle = d.api >= 29;
  int position = 0;
  for (const auto& t : d.recents) {
    // With uid 10123 this gives "A=10123:com.example.game" from API 29 on and "A=com.example.game"
    // before. An intent-only task gives "I=com.example.tool/.MainActivity" at both levels.
    std::string who = t.intentOnly ? "I=" + mainActivity(t.pkg)
                                   : "A=" + (newStyle ? std::to_string(t.uid) + ":" : std::string()) + t.pkg;
    // The first number is only a made-up object id, kept distinct per task by adding the task id;
    // it is printed in decimal. The number after # is the one that remove-task matches.
    std::string record = newStyle ? "Task{" + std::to_string(0x8b3c10 + t.id) + " #" + std::to_string(t.id) +
                                        " type=standard " + who + " U=0 visible=true mode=fullscreen translucent=false sz=1}"
                                  : "TaskRecord{" + std::to_string(0x8b3c10 + t.id) + " #" + std::to_string(t.id) + " " +
                                        who + " U=0 StackId=1 sz=1}";
    // Positions follow the order of the recents list, starting at 0.
    out += "  * Recent #" + std::to_string(position++) + ": " + record + "\n";
    // Android writes app uids as user and app number: uid 10123 % 10000 is 123, printed as u0a123.
    out += "    userId=0 effectiveUid=u0a" + std::to_string(t.uid % 10000) + " mCallingUid=u0a40 mUserSetupComplete=true\n";
    out += "    intent={act=android.intent.action.MAIN cat=[android.intent.category.LAUNCHER] flg=0x10200000 cmp=" +
           mainActivity(t.pkg) + "}\n";
  }
  return out;
}

std::string propertyReport(const Device& d, const std::string& key) {
  std::string model = d.model;
  // The stored model uses underscores for spaces, so "Pixel_7" is reported as "Pixel 7".
  for (char& c : model) {
    if (c == '_') c = ' ';
  }
  // Being a sorted map, it makes the full listing come out in key order, whatever the order here.
  std::map<std::string, std::string> props = {
      {"ro.build.version.sdk", std::to_string(d.api)},
      {"ro.build.version.release", d.release()},
      {"ro.product.model", model},
      {"ro.product.manufacturer", d.manufacturer},
      {"ro.product.brand", d.manufacturer},
      {"ro.product.name", d.product},
      {"ro.product.device", d.deviceCode},
      {"ro.product.cpu.abi", d.isEmulator() ? "x86_64" : "arm64-v8a"},
      {"ro.serialno", d.isEmulator() ? "emulator" : d.serial},
      {"ro.sf.lcd_density", d.width >= 1080 ? "420" : "320"},
  };
  if (key.empty()) {
    std::string out;
    for (const auto& [k, v] : props) out += "[" + k + "]: [" + v + "]\n";
    return out;
  }
  auto it = props.find(key);
  // An unknown property prints just an empty line, not an error.
  return (it == props.end() ? std::string() : it->second) + "\n";
}

}  // namespace devicesim
