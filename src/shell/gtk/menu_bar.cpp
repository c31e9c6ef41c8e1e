/*
 * Turns a ModelMenu into GTK menu widgets. MenuBar::build refuses any other Menu, then a Builder
 * walks the entries depth-first, appending items, separators, about items and submenus to the bar.
 * Each plain item gets its accelerator in the window's group, an activate handler that passes its
 * id to the shared MenuActions, and an ItemView owned by the bar that re-reads the model on the
 * GTK thread after each change. The first entry that cannot be built ends the build with its
 * error.
 */
#include "shell/gtk/menu_bar.hpp"

#include "common/overloaded.hpp"
#include "shell/gtk/accelerator.hpp"
#include "shell/gtk/glib/signal.hpp"
#include "shell/menu_model.hpp"

namespace veyla::shell::gtk {

// One plain item on screen, following its model.
struct MenuBar::ItemView {
  ItemView(std::shared_ptr<ModelMenuItem> item, GtkWidget* shown)
      : model(std::move(item)), widget(shown) {}

  // Reads the spec afresh each time, so when several refreshes are queued each shows the latest
  // state rather than the one that queued it.
  void refresh() const {
    const auto spec = model->spec();
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), spec.text.c_str());
    gtk_widget_set_sensitive(widget, spec.enabled);
  }

  const std::shared_ptr<ModelMenuItem> model;
  GtkWidget* const widget;  // lives as long as the menu bar
  ModelMenuItem::Subscription changes;
};

namespace {

// Builds one menu tree; items_ refers to the bar's own vector, so every ItemView made here is
// owned by the MenuBar.
class Builder {
 public:
  Builder(GtkAccelGroup* accelerators, MainThread& main_thread, MenuActions actions,
          std::vector<std::shared_ptr<MenuBar::ItemView>>& items)
      : accelerators_(accelerators),
        main_thread_(main_thread),
        actions_(std::make_shared<const MenuActions>(std::move(actions))),
        items_(items) {}

  // Appends the entries to `shell` (a menu bar or a menu).
  std::expected<void, std::string> append(GtkWidget* shell,
                                          const std::vector<std::shared_ptr<MenuEntry>>& entries) {
    // Stops at the first failing entry; widgets already appended stay in `shell`.
    for (const auto& entry : entries) {
      auto widget = build(entry);
      if (!widget) return std::unexpected(widget.error());
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), *widget);
    }
    return {};
  }

 private:
  using Built = std::expected<GtkWidget*, std::string>;

  Built build(const std::shared_ptr<MenuEntry>& entry) {
    return visit_model_entry<GtkWidget*>(
        entry,
        Overloaded{
            [&](const std::shared_ptr<ModelMenuItem>& item) { return build_item(item); },
            [](const std::shared_ptr<ModelSeparator>&) -> Built {
              return gtk_separator_menu_item_new();
            },
            [&](const std::shared_ptr<ModelAboutItem>& about) -> Built {
              // The about entry hands on_about the app name rather than an id; with no handler set
              // it does nothing.
              GtkWidget* widget = gtk_menu_item_new_with_label(about->label.c_str());
              connect_signal<void(GtkMenuItem*)>(
                  widget, "activate", [actions = actions_, name = about->app_name](GtkMenuItem*) {
                    if (actions->on_about) actions->on_about(name);
                  });
              return widget;
            },
            [&](const std::shared_ptr<ModelSubmenu>& submenu) { return build_submenu(*submenu); },
        });
  }

  Built build_submenu(const ModelSubmenu& submenu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(submenu.label.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
    // Filled after being attached, so a failure below drops the whole subtree along with this
    // item.
    auto filled = append(menu, submenu.entries);
    if (!filled) {
      // Never attached: its floating reference goes, and with it the item.
      sink_ref(widget).reset();
      return std::unexpected(filled.error());
    }
    return widget;
  }

  std::expected<GtkWidget*, std::string> build_item(const std::shared_ptr<ModelMenuItem>& item) {
    const auto spec = item->spec();
    std::optional<Accelerator> accelerator;
    // Parsed before any widget exists, so a bad accelerator leaves nothing to clean up: the test's
    // "Ctrl+Banana" fails as "menu item odd: " plus the parser's text.
    if (spec.accelerator) {
      auto parsed = parse_accelerator(*spec.accelerator);
      if (!parsed) return std::unexpected("menu item " + spec.id + ": " + parsed.error());
      accelerator = *parsed;
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(spec.text.c_str());
    gtk_widget_set_sensitive(widget, spec.enabled);
    if (accelerator) {
      gtk_widget_add_accelerator(widget, "activate", accelerators_, accelerator->key,
                                 accelerator->modifiers, GTK_ACCEL_VISIBLE);
    }
    // The id is captured once; refresh() later changes only the label and sensitivity, never the
    // id the item reports.
    connect_signal<void(GtkMenuItem*)>(widget, "activate",
                                       [actions = actions_, id = spec.id](GtkMenuItem*) {
                                         if (actions->on_item) actions->on_item(id);
                                       });

    auto view = std::make_shared<MenuBar::ItemView>(item, widget);
    items_.push_back(view);
    // The model changes on any thread; the label follows on the GTK thread, reading the model
    // there so that the last change wins. Views gone by then are skipped.
    view->changes = item->listen([weak = std::weak_ptr(view), &main_thread = main_thread_] {
      main_thread.post([weak] {
        if (auto shown = weak.lock()) shown->refresh();
      });
    });
    return widget;
  }

  GtkAccelGroup* const accelerators_;
  MainThread& main_thread_;
  const std::shared_ptr<const MenuActions> actions_;
  std::vector<std::shared_ptr<MenuBar::ItemView>>& items_;
};

}  // namespace

std::expected<std::unique_ptr<MenuBar>, std::string> MenuBar::build(const Menu& menu,
                                                                    GtkAccelGroup* accelerators,
                                                                    MainThread& main_thread,
                                                                    MenuActions actions) {
  // Only a ModelMenu carries entries this builder can read; any other Menu is refused.
  const auto* model = dynamic_cast<const ModelMenu*>(&menu);
  if (!model) return std::unexpected("a menu that was not made by this shell");
  // Not make_unique: the constructor is private.
  std::unique_ptr<MenuBar> bar(new MenuBar());
  // sink_ref takes the new widget's floating reference, so bar_ owns it.
  bar->bar_ = sink_ref(gtk_menu_bar_new());
  Builder builder(accelerators, main_thread, std::move(actions), bar->items_);
  auto built = builder.append(bar->bar_.get(), model->entries);
  // The half-built bar and its item views go with the unique_ptr.
  if (!built) return std::unexpected(built.error());
  return bar;
}

MenuBar::~MenuBar() = default;

}  // namespace veyla::shell::gtk
