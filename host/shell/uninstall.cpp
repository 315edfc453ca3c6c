/*
 * Registers the program with the system's installed list and later removes what the host set up.
 * Removal asks first, then moves to a copy in the temporary folder, because on Windows a running
 * executable cannot delete itself. That copy stops the helpers, clears autostart, tasks and
 * registry entries, and deletes the folders. It ends by telling the user what could not be removed
 * and by deleting itself.
 */
#include "shell/uninstall.h"

#include <thread>

#include "audio/solo.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/options.h"
#include "platform/app_process.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/account_site.h"
#include "shell/app_info.h"
#include "shell/app_paths.h"
#include "shell/app_tree.h"
#include "shell/autostart.h"
#include "shell/elevate.h"
#include "shell/embedded.h"
#include "shell/migrate.h"
#include "shell/other_copies.h"
#include "shell/ps_quote.h"
#include "shell/self_delete.h"
#include "shell/shell_settings.h"
#include "shell/sys_programs.h"
#include "shell/uninstall_entry.h"

namespace host {

namespace {

using platform::RegRoot;

constexpr unsigned kBreakawayFromJob = 0x01000000;

// The second switch keeps the temporary copy from asking the user again.
const std::vector<std::string> kConfirmedArgs{"-uninstall", "-uninstall-confirmed"};

std::string tempCopyPath() {
  return platform::joinPath(platform::tempDir(), std::string("Corvane_uninstall") + platform::exeSuffix);
}

// The separator at the end keeps a sibling such as corvane2 from counting as inside corvane. Both
// sides are lowered, so letter case does not matter.
bool insideInstallFolder(const std::string& exe) {
  return startsWith(toLower(exe), toLower(appDir()) + platform::pathSeparator);
}

// Hands the work to a copy outside the install folder, which can then delete it. True when a copy took over.
bool handOverToTempCopy(const std::string& exe) {
  const std::string copy = tempCopyPath();
  // A returned Error tests true on failure; the caller then carries on with the removal from the
  // present executable.
  if (copyFile(exe, copy)) return false;
  platform::markExecutable(copy);
  // If this elevated start reports an error, the loop below starts the copy without elevation, and
  // the removal still goes ahead.
  if (elevTaskExists() && !runsElevated()) {
    // The elevated task can only be deleted elevated: ask for consent once, for the whole removal.
    if (!platform::quietRun(sysProgram("powershell"),
                            {"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                             "Start-Process -FilePath '" + psQuote(copy) +
                                 "' -ArgumentList '-uninstall','-uninstall-confirmed' -Verb RunAs"}))
      return true;
  }
  // Tries to leave the parent's job first, so that the copy is not ended along with it. Windows
  // refuses such a start when the job forbids breakaway, hence the second try with no flags.
  for (unsigned flags : {kBreakawayFromJob, 0u}) {
    platform::DetachedSpec spec;
    spec.program = copy;
    spec.args = kConfirmedArgs;
    spec.creationFlags = flags;
    if (!platform::startDetached(spec)) return true;
  }
  return false;
}

// Must run before the folders are deleted, since Windows keeps the file of a running program from
// being removed. Helpers are matched by full path, so a cloudflared or adb installed elsewhere is
// not the target.
void stopHelpers() {
  endOtherCopies();
  const std::string tools = toolsDirIn(appDir());
  const std::string cloudflared = std::string("cloudflared") + platform::exeSuffix;
  platform::killExeAt("cloudflared", platform::joinPath(tools, cloudflared));
  platform::killExeAt("cloudflared", platform::joinPath(toolsDirIn(oldAppDir()), cloudflared));
  const std::string adb = platform::joinPath(tools, std::string("adb") + platform::exeSuffix);
  // Asks the adb server on the host's own port to stop before the kill by path.
  platform::quietRun(adb, {"-P", std::to_string(options().adbport), "kill-server"});
  platform::killExeAt("adb", adb);
}

// Tries a plain delete for each name first and asks for elevation only when that fails. -Wait
// keeps PowerShell running until the elevated schtasks has ended, so the later check for a
// remaining task does not come too early.
void deleteTasks() {
  for (const char* name : {"Corvane", "Harbolt"}) {
    if (!taskExists(name)) continue;
    if (!platform::quietRun(sysProgram("schtasks"), {"/Delete", "/TN", name, "/F"})) continue;
    platform::quietRun(sysProgram("powershell"),
                       {"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                        std::string("Start-Process -FilePath 'schtasks' -ArgumentList '/Delete','/TN','") + name +
                            "','/F' -Verb RunAs -WindowStyle Hidden -Wait"});
  }
}

}  // namespace

std::string writeAppIcon() {
  auto icon = embeddedFile("app.ico");
  if (!icon) return "";
  const std::string path = platform::joinPath(appDir(), "app.ico");
  auto info = platform::statPath(path);
  if (!info.ok() || info.value.size != icon->size()) platform::writeFile(path, *icon);
  return path;
}

void registerUninstall(const std::string& target) {
  auto set = [](const char* name, const std::string& value) {
    return platform::regSetString(RegRoot::CurrentUser, kUninstallKey, name, value);
  };
  if (set("DisplayName", "Corvane 遠端（電腦端）")) return;  // no registry, or the key cannot be written
  set("DisplayVersion", kAppVersion);
  set("Publisher", "Senvik");
  std::string icon = writeAppIcon();
  set("DisplayIcon", icon.empty() ? target : icon);
  set("InstallLocation", appDir());
  set("UninstallString", "\"" + target + "\" -uninstall");
  set("URLInfoAbout", accountSite());
  // These two values make Windows offer neither a change nor a repair button for the entry.
  platform::regSetNumber(RegRoot::CurrentUser, kUninstallKey, "NoModify", 1);
  platform::regSetNumber(RegRoot::CurrentUser, kUninstallKey, "NoRepair", 1);
  // A 10 MiB executable is announced as 10240 + 61440 = 71680 KiB.
  if (auto info = platform::statPath(target); info.ok())
    platform::regSetNumber(RegRoot::CurrentUser, kUninstallKey, "EstimatedSize", estimatedSizeKiB(info.value.size));
}

void startUninstall(const std::string& target) { shellSettings().startExe(target, {"-uninstall"}); }

bool runUninstall() {
  if (!options().uninstall) return false;
  // Declining also gives true, because the process was started for the uninstall and not for
  // normal running.
  if (!options().uninstallConfirmed &&
      showBox(
                       "確定要從這台電腦移除 Corvane 遠端嗎？\n\n移除後手機就連不到這台電腦了；之後想用再到官網下載安裝即可。",
                       kBoxYesNo | kBoxQuestion) != kAnswerYes)
    return true;
  const std::string exe = runningExe();
  // The temporary copy lies outside the install folder, so it does not hand over a second time.
  if (insideInstallFolder(exe) && handOverToTempCopy(exe)) return true;

  stopHelpers();
  // Gives the processes just stopped time to end and release their files.
  std::this_thread::sleep_for(shellSettings().uninstallSettle);
  options().tools = toolsDirIn(appDir());
  soloRestoreFile();
  removeAutostart();
  deleteTasks();
  // Read after deleteTasks, so it is true only for a task that survived, for example because
  // consent was refused.
  const bool taskLeft = elevTaskExists();
  platform::regDeleteKey(RegRoot::CurrentUser, kUninstallKey);
  if (platform::statPath(oldAppDir()).ok()) removeAppTree(oldAppDir());

  std::string message = "Corvane 遠端已經移除完成。謝謝您的使用！";
  unsigned icon = kBoxInfo;
  const std::string dir = appDir();
  if (isRemovableAppTree(dir)) {
    // Files may stay in use for a while, so the removal is tried up to 15 times, one folderRetry
    // apart: about 15 seconds with the default of one second.
    for (int i = 0; i < 15; ++i) {
      removeAppTree(dir);
      if (!platform::statPath(dir).ok()) break;
      std::this_thread::sleep_for(shellSettings().folderRetry);
    }
    // Checked again because the loop also ends when its tries run out; the user is then given the
    // path to delete by hand.
    if (platform::statPath(dir).ok()) {
      message = "Corvane 遠端已經停止並移除開機啟動，但資料夾有檔案正在被使用、沒刪乾淨。\n\n重新開機後，可以手動刪除這個資料夾：\n" + dir;
      icon = kBoxWarning;
    }
  }
  if (taskLeft)
    message += "\n\n（還留一個開機排程「Corvane」沒刪掉，因為沒有按「是」允許。程式已經刪除，它不會再執行任何東西，不影響電腦。）";
  showBox(message, icon);
  // Only the temporary copy deletes itself; an executable running under another name is left
  // alone.
  if (toLower(platform::baseName(exe)) == toLower(std::string("Corvane_uninstall") + platform::exeSuffix))
    deleteOwnCopy(exe);
  return true;
}

}  // namespace host
