/*
 * Holds the tray rows and turns clicks into the supplied actions. The rows and the redraw callback
 * are guarded by one mutex, which is released before a callback or action runs. Readers get a copy
 * of the rows, so a backend can draw them without holding the lock.
 */
#include "shell/tray_menu.h"

#include "shell/app_info.h"

namespace host {

TrayMenu::TrayMenu(bool elevated, std::string ownerText, TrayActions actions)
    : actions_(std::move(actions)), elevated_(elevated) {
  using I = TrayItemId;
  // The trailing values are separatorBefore, disabled, checkable and checked: Autostart starts
  // ticked, while Admin is ticked and disabled when the process is already elevated.
  items_ = {
      {I::Status, std::string("分享中（手機可以連）・版本 ") + kAppVersion, "", false, true},
      {I::Owner, std::move(ownerText), "這台電腦綁定的帳號；手機要登入同一個帳號才看得到這台", true, true},
      {I::Logout, "登出（手機就看不到這台）", "解除這台電腦和帳號的綁定"},
      {I::SwitchAccount, "換帳號登入", "先登出，再開瀏覽器用另一個 Google 登入"},
      {I::Login, "用帳號登入（手機登入同帳號就出現）", "開瀏覽器用 Google 登入，這台電腦就加到你的帳號"},
      {I::Manage, "手機管理（誰連過、移除手機）", ""},
      {I::OpenLog, "開啟紀錄檔", ""},
      {I::Autostart, "開機自動啟動", "", false, false, true, true},
      {I::Admin, "管理員權限（可操作系統管理員視窗）", "第一次要按一次「是」，之後開機自動用最高權限", false, elevated,
       true, elevated},
      {I::Uninstall, "解除安裝…", "從這台電腦移除 Corvane 遠端"},
      {I::Quit, "結束", ""},
  };
}

std::vector<TrayItem> TrayMenu::items() const {
  std::lock_guard lock(mu_);
  return items_;
}

// The caller must hold mu_, also for as long as it uses the returned reference.
TrayItem& TrayMenu::item(TrayItemId id) {
  for (auto& i : items_)
    if (i.id == id) return i;
  return items_.front();  // every id has its row
}

void TrayMenu::onChange(std::function<void()> redraw) {
  std::lock_guard lock(mu_);
  redraw_ = std::move(redraw);
}

void TrayMenu::changed() {
  std::function<void()> redraw;
  {
    std::lock_guard lock(mu_);
    // Copied so that the call happens unlocked: a redraw that calls items() would otherwise lock
    // the same non-recursive mutex twice.
    redraw = redraw_;
  }
  if (redraw) redraw();
}

bool TrayMenu::setOwnerText(const std::string& text) {
  {
    std::lock_guard lock(mu_);
    TrayItem& owner = item(TrayItemId::Owner);
    // Unchanged text returns early, so a periodic refresh causes no needless redraw.
    if (owner.title == text) return false;
    owner.title = text;
  }
  changed();
  return true;
}

void TrayMenu::click(TrayItemId id) {
  auto run = [](const std::function<void()>& f) {
    // An action that was not supplied is skipped, since calling an empty std::function throws.
    if (f) f();
  };
  switch (id) {
    case TrayItemId::Status:
    case TrayItemId::Owner:
      return;
    case TrayItemId::Logout: return run(actions_.logout);
    case TrayItemId::SwitchAccount: return run(actions_.switchAccount);
    case TrayItemId::Login: return run(actions_.login);
    case TrayItemId::Manage: return run(actions_.manage);
    case TrayItemId::OpenLog: return run(actions_.openLog);
    case TrayItemId::Uninstall: return run(actions_.uninstall);
    case TrayItemId::Quit: return run(actions_.quit);
    case TrayItemId::Admin:
      if (!elevated_) run(actions_.requestElevation);
      return;
    case TrayItemId::Autostart: {
      bool wasOn;
      {
        std::lock_guard lock(mu_);
        wasOn = item(TrayItemId::Autostart).checked;
      }
      // Runs unlocked, so a slow action does not block items(). It reports no result, and the tick
      // flips once it returns.
      run(wasOn ? actions_.autostartOff : actions_.autostartOn);
      {
        std::lock_guard lock(mu_);
        item(TrayItemId::Autostart).checked = !wasOn;
      }
      changed();
      return;
    }
  }
}

}  // namespace host
