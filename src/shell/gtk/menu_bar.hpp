#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/glib/object_ref.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/menu_model.hpp"

namespace veyla::shell::gtk {

// A window's menu bar shown from a shell::ModelMenu. Item texts and enabled states follow the
// model's changes from any thread. Build and destroy it on the GTK thread.
class MenuBar {
 public:
  // Accelerators are added to `accelerators`, the window's group.
  static std::expected<std::unique_ptr<MenuBar>, std::string> build(const Menu& menu,
                                                                    GtkAccelGroup* accelerators,
                                                                    MainThread& main_thread,
                                                                    MenuActions actions);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar();

  GtkWidget* widget() const { return bar_.get(); }

  struct ItemView;

 private:
  MenuBar() = default;

  GObjectRef<GtkWidget> bar_;                     // held until the window takes it
  std::vector<std::shared_ptr<ItemView>> items_;  // declared after bar_: they go before it
};

}  // namespace veyla::shell::gtk
