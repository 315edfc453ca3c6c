/*
 * Drives the tray menu without a desktop: it builds the menu with counting actions, clicks rows by
 * id, and compares the counters, row states and number of redraws. The menu's rows are read again
 * after each change, since the state under test is what items() gives at that moment.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "shell/tray_menu.h"

namespace host {
namespace {

// One counter for each action, so that a click which reaches the wrong action shows up.
struct Counts {
  int logout = 0, switchAccount = 0, login = 0, manage = 0, openLog = 0, uninstall = 0, quit = 0, elevate = 0, on = 0,
      off = 0;
};

// The actions hold a reference to n, so the counters must outlive the menu that gets them. Each
// test declares its Counts first for that reason.
TrayActions counting(Counts& n) {
  TrayActions a;
  a.logout = [&] { ++n.logout; };
  a.switchAccount = [&] { ++n.switchAccount; };
  a.login = [&] { ++n.login; };
  a.manage = [&] { ++n.manage; };
  a.openLog = [&] { ++n.openLog; };
  a.uninstall = [&] { ++n.uninstall; };
  a.quit = [&] { ++n.quit; };
  a.requestElevation = [&] { ++n.elevate; };
  a.autostartOn = [&] { ++n.on; };
  a.autostartOff = [&] { ++n.off; };
  return a;
}

// Finds a row by id, so a test does not depend on its position. A missing row throws, which fails
// the test instead of reading past the end.
const TrayItem& row(const std::vector<TrayItem>& items, TrayItemId id) {
  for (const auto& i : items)
    if (i.id == id) return i;
  throw std::runtime_error("no such row");
}

TEST(TrayMenu, RowsInOrderWithTheirState) {
  Counts n;
  TrayMenu menu(false, "帳號：amy@example.com", counting(n));
  auto items = menu.items();
  // The checks below index by position; a shorter list has to stop the test here.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0].title, "分享中（手機可以連）・版本 0.6.17");
  EXPECT_TRUE(items[0].disabled);
  EXPECT_TRUE(items[1].separatorBefore);
  EXPECT_EQ(items[1].title, "帳號：amy@example.com");
  EXPECT_TRUE(items[1].disabled);
  EXPECT_EQ(items[7].title, "開機自動啟動");
  // Autostart begins ticked when nothing has been clicked yet; the toggle test below relies on
  // this.
  EXPECT_TRUE(items[7].checkable && items[7].checked);
  EXPECT_FALSE(items[8].checked || items[8].disabled);
  EXPECT_EQ(items[10].title, "結束");

  TrayMenu elevatedMenu(true, "", counting(n));
  const TrayItem& admin = row(elevatedMenu.items(), TrayItemId::Admin);
  // An elevated program shows the row ticked and disabled, as there is nothing left to request.
  EXPECT_TRUE(admin.checked && admin.disabled);
}

TEST(TrayMenu, ClicksReachTheirActions) {
  Counts n;
  TrayMenu menu(false, "", counting(n));
  // Autostart is left out because its click changes state; it has a test of its own.
  for (auto id : {TrayItemId::Status, TrayItemId::Owner, TrayItemId::Logout, TrayItemId::SwitchAccount, TrayItemId::Login,
                  TrayItemId::Manage, TrayItemId::OpenLog, TrayItemId::Admin, TrayItemId::Uninstall, TrayItemId::Quit})
    menu.click(id);
  // Ten clicks give eight calls: the Status and Owner rows only show text and have no action.
  EXPECT_EQ(n.logout + n.switchAccount + n.login + n.manage + n.openLog + n.elevate + n.uninstall + n.quit, 8);
  EXPECT_EQ(n.elevate, 1);

  Counts m;
  TrayMenu elevatedMenu(true, "", counting(m));
  elevatedMenu.click(TrayItemId::Admin);
  EXPECT_EQ(m.elevate, 0);  // already elevated: nothing to ask
}

TEST(TrayMenu, AutostartTogglesItsTickAndRedraws) {
  Counts n;
  TrayMenu menu(false, "", counting(n));
  int redraws = 0;
  menu.onChange([&] { ++redraws; });
  // The tick is on at first, so the first click calls autostartOff and the second autostartOn.
  // Each click redraws once, which makes two.
  menu.click(TrayItemId::Autostart);
  EXPECT_EQ(n.off, 1);
  EXPECT_FALSE(row(menu.items(), TrayItemId::Autostart).checked);
  menu.click(TrayItemId::Autostart);
  EXPECT_EQ(n.on, 1);
  EXPECT_TRUE(row(menu.items(), TrayItemId::Autostart).checked);
  EXPECT_EQ(redraws, 2);
}

TEST(TrayMenu, OwnerTextRedrawsOnlyOnChange) {
  Counts n;
  TrayMenu menu(false, "帳號：讀取中…", counting(n));
  int redraws = 0;
  menu.onChange([&] { ++redraws; });
  // Setting the text already shown returns false and does not redraw; only the second call counts.
  EXPECT_FALSE(menu.setOwnerText("帳號：讀取中…"));
  EXPECT_TRUE(menu.setOwnerText("帳號：amy"));
  EXPECT_EQ(row(menu.items(), TrayItemId::Owner).title, "帳號：amy");
  EXPECT_EQ(redraws, 1);
}

}  // namespace
}  // namespace host
