/*
 * Tests MenuBar through a running app: each test builds a window whose spec carries a menu, then
 * reads the widgets back on the GTK thread. shown_entries turns a menu shell into a ShownEntry
 * tree, item_labelled finds an item at any depth, and accelerator_of names its shortcuts. The
 * tests cover the shown layout, changes from another thread, activation by click and by key, the
 * about box, ending with a menu open, and menus that must fail the window.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <mutex>
#include <thread>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/widgets.hpp"
#include "shell/menu_model.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::find_child;
using testing::on_gtk_thread;
using testing::run_app;
using testing::shown_window_titled;
using testing::shown_windows;
using testing::test_context;
using testing::wait_until;

// One shown menu entry: "-" for a separator, else its label, "(off)" when disabled, the
// accelerator as GTK names it, and the entries of its submenu.
struct ShownEntry {
  std::string text;
  std::vector<ShownEntry> submenu;
  // Defaulted equality compares the text and the whole submenu tree, so EXPECT_EQ checks the
  // nesting too.
  bool operator==(const ShownEntry&) const = default;
};

// Prints entries in gtest messages: an entry A with children B and C reads "A [B; C; ]".
std::ostream& operator<<(std::ostream& out, const ShownEntry& entry) {
  out << entry.text;
  if (!entry.submenu.empty()) {
    out << " [";
    for (const auto& child : entry.submenu) out << child << "; ";
    out << "]";
  }
  return out;
}

// " <Primary>r" for the accelerator that activates the item, or nothing.
std::string accelerator_of(GtkWidget* item) {
  std::string text;
  // Each of the item's closures is looked up in its own group; the find callback matches the
  // closure itself, passed in as user data.
  g_autoptr(GList) closures = gtk_widget_list_accel_closures(item);
  for (GList* closure = closures; closure; closure = closure->next) {
    GtkAccelGroup* group =
        gtk_accel_group_from_accel_closure(static_cast<GClosure*>(closure->data));
    GtkAccelKey* key = gtk_accel_group_find(
        group,
        +[](GtkAccelKey*, GClosure* found, gpointer wanted) -> gboolean { return found == wanted; },
        closure->data);
    // A closure with no key bound in that group adds nothing.
    if (!key) continue;
    g_autofree gchar* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
    // Each bound key adds a space and GTK's name, such as " <Primary><Shift>F1" for Ctrl+Shift+F1.
    text += std::string(" ") + name;
  }
  return text;
}

std::vector<ShownEntry> shown_entries(GtkWidget* shell) {
  std::vector<ShownEntry> entries;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* item = children; item; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      // Separators carry no label, so they are shown as "-".
      entries.push_back({"-"});
      continue;
    }
    ShownEntry entry{gtk_menu_item_get_label(GTK_MENU_ITEM(widget))};
    // The order is fixed: label, then " (off)", then the accelerator, so a disabled item with a
    // shortcut reads "Label (off) <Primary>r".
    if (!gtk_widget_get_sensitive(widget)) entry.text += " (off)";
    entry.text += accelerator_of(widget);
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      entry.submenu = shown_entries(submenu);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

GtkWidget* menu_bar_of(const std::string& title) {
  return find_child(GTK_WIDGET(shown_window_titled(title)), GTK_TYPE_MENU_BAR);
}

// The menu item with that label anywhere below `shell`.
GtkWidget* item_labelled(GtkWidget* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
  // Depth first: an item's submenu is searched before its later siblings, and the loop ends at the
  // first match.
  for (GList* item = children; item && !found; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) continue;
    if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(widget))) found = widget;
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
    if (!found && submenu) found = item_labelled(submenu, label);
  }
  return found;
}

struct Fixture {
  // Two levels of submenus; the status item starts disabled and without an accelerator, and is the
  // one the tests change later.
  std::shared_ptr<ModelMenuItem> reload =
      std::make_shared<ModelMenuItem>(MenuItemSpec{"reload", "Reload", true, "CmdOrCtrl+R"});
  std::shared_ptr<ModelMenuItem> status =
      std::make_shared<ModelMenuItem>(MenuItemSpec{"status", "Kestrow: off", false});
  std::shared_ptr<Menu> menu = std::make_shared<ModelMenu>(std::vector<std::shared_ptr<MenuEntry>>{
      std::make_shared<ModelSubmenu>(
          "File",
          std::vector<std::shared_ptr<MenuEntry>>{
              reload, std::make_shared<ModelSeparator>(),
              std::make_shared<ModelAboutItem>("About Veyla", "Veyla"),
              std::make_shared<ModelSubmenu>("More",
                                             std::vector<std::shared_ptr<MenuEntry>>{status})}),
      std::make_shared<ModelSubmenu>(
          "Help", std::vector<std::shared_ptr<MenuEntry>>{std::make_shared<ModelMenuItem>(
                      MenuItemSpec{"help_mail", "Email for Help", true, "Ctrl+Shift+F1"})})});

  WindowSpec window() const {
    return {
        .label = "main", .content = *Url::parse("about:blank"), .title = "Menu test", .menu = menu};
  }
};

TEST(MenuBar, ShowsTheModelWithAccelerators) {
  Fixture fixture;
  run_app({}, test_context(), [&](App& app) {
    ASSERT_TRUE(app.build_window(fixture.window()));
    // Widgets are read only on the GTK thread, through on_gtk_thread.
    const auto shown = on_gtk_thread(app, [] { return shown_entries(menu_bar_of("Menu test")); });
    // CmdOrCtrl+R is expected as <Primary>r and Ctrl+Shift+F1 as <Primary><Shift>F1; the disabled
    // status item carries (off).
    const std::vector<ShownEntry> expected{
        {"File",
         {{"Reload <Primary>r"}, {"-"}, {"About Veyla"}, {"More", {{"Kestrow: off (off)"}}}}},
        {"Help", {{"Email for Help <Primary><Shift>F1"}}},
    };
    EXPECT_EQ(shown, expected);
  });
}

TEST(MenuBar, FollowsChangesMadeOnOtherThreads) {
  Fixture fixture;
  run_app({}, test_context(), [&](App& app) {
    ASSERT_TRUE(app.build_window(fixture.window()));
    // Both changes come from a thread other than the GTK thread and reach the widget only through
    // posted jobs.
    std::thread writer([&] {
      ASSERT_TRUE(fixture.status->set_text("Kestrow: recording"));
      ASSERT_TRUE(fixture.status->set_enabled(true));
    });
    // Joining ensures only that the model has changed; the label may still lag until the posted
    // refreshes run.
    writer.join();
    const auto more = [&] {
      return on_gtk_thread(app, [] {
        auto entries = shown_entries(menu_bar_of("Menu test"));
        // Entry 0 is File, its entry 3 is More, and this returns More's items.
        return entries.at(0).submenu.at(3).submenu;
      });
    };
    // Polled, since refreshes are asynchronous; the expected entry has no (off), so the enabled
    // state must have caught up as well.
    EXPECT_TRUE(wait_until([&] {
      return more() == std::vector<ShownEntry>{{"Kestrow: recording"}};
    })) << more().at(0);
  });
}

TEST(MenuBar, ItemsAndAcceleratorsReachTheMenuHandlerOnTheGtkThread) {
  Fixture fixture;
  // The handler's thread is compared with the thread running the test, taken here as the GTK
  // thread.
  const auto gtk_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> chosen;
  bool all_on_gtk_thread = true;
  AppBuilder builder;
  builder.on_menu = [&](App&, const std::string& id) {
    std::lock_guard lock(mutex);
    chosen.push_back(id);
    all_on_gtk_thread = all_on_gtk_thread && std::this_thread::get_id() == gtk_thread;
  };
  run_app(std::move(builder), test_context(), [&](App& app) {
    ASSERT_TRUE(app.build_window(fixture.window()));
    on_gtk_thread(app, [] {
      // One click on Reload, then Ctrl+Shift+F1 sent to the window's accelerator groups, which
      // reaches help_mail by its shortcut alone.
      gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(menu_bar_of("Menu test"), "Reload")));
      gtk_accel_groups_activate(G_OBJECT(shown_window_titled("Menu test")), GDK_KEY_F1,
                                GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    });
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return chosen.size() == 2;
    }));
  });
  // The click comes first, so reload precedes help_mail.
  EXPECT_EQ(chosen, (std::vector<std::string>{"reload", "help_mail"}));
  EXPECT_TRUE(all_on_gtk_thread);
}

TEST(MenuBar, TheAboutEntryShowsTheAboutBox) {
  Fixture fixture;
  const auto context = test_context();
  run_app({}, context, [&](App& app) {
    ASSERT_TRUE(app.build_window(fixture.window()));
    on_gtk_thread(app, [] {
      gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(menu_bar_of("Menu test"), "About Veyla")));
    });
    // The about box may open after the activation returns, so its appearance is polled.
    ASSERT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] { return !shown_windows(GTK_TYPE_ABOUT_DIALOG).empty(); });
    }));
    const auto [name, has_version] = on_gtk_thread(app, [] {
      auto* about = GTK_ABOUT_DIALOG(shown_windows(GTK_TYPE_ABOUT_DIALOG).front());
      return std::pair(std::string(gtk_about_dialog_get_program_name(about)),
                       gtk_about_dialog_get_version(about) != nullptr);
    });
    // The entry's metadata is the name alone.
    EXPECT_EQ(name, "Veyla");
    EXPECT_FALSE(has_version);
  });
}

TEST(MenuBar, TheProgramEndsCleanlyWithAMenuOpen) {
  Fixture fixture;
  run_app({}, test_context(), [&](App& app) {
    ASSERT_TRUE(app.build_window(fixture.window()));
    on_gtk_thread(app, [] {
      GtkWidget* bar = menu_bar_of("Menu test");
      // Selecting File and then activating it pops up its submenu.
      gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), item_labelled(bar, "File"));
      gtk_widget_activate(item_labelled(bar, "File"));
    });
    // Waits until the submenu is mapped, so the app ends while it is on screen.
    ASSERT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] {
        GtkWidget* file = item_labelled(menu_bar_of("Menu test"), "File");
        return gtk_widget_get_mapped(gtk_menu_item_get_submenu(GTK_MENU_ITEM(file))) != 0;
      });
    }));
  });  // ends now, with the menu open: no critical message on the way
}

TEST(MenuBar, AMenuThatCannotBeShownFailsTheWindow) {
  // A Menu not built by the model layer fails the dynamic_cast in MenuBar::build.
  struct ForeignMenu : Menu {};
  const std::vector<std::pair<std::shared_ptr<Menu>, std::string>> cases{
      {std::make_shared<ForeignMenu>(), "not made by this shell"},
      {std::make_shared<ModelMenu>(std::vector<std::shared_ptr<MenuEntry>>{
           std::make_shared<ModelMenuItem>(MenuItemSpec{"odd", "Odd", true, "Ctrl+Banana"})}),
       "menu item odd"},
  };
  run_app({}, test_context(), [&](App& app) {
    for (const auto& [menu, why] : cases) {
      auto built =
          app.build_window({.label = "main", .content = *Url::parse("about:blank"), .menu = menu});
      ASSERT_FALSE(built) << why;
      EXPECT_NE(built.error().find(why), std::string::npos) << built.error();
      // The failed build leaves no window under "main", so the next case can reuse the same label.
      EXPECT_EQ(app.window("main"), nullptr);
    }
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
