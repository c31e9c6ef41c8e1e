#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/menu_model.hpp"

namespace veyla::shell::gtk {

// The label as a dbusmenu host shows it: '_' marks a mnemonic there, so a literal one is doubled.
std::string dbusmenu_label(std::string_view text);

// A shell::ModelMenu exported as com.canonical.dbusmenu, for a tray host to show. Item texts and
// enabled states are read when a host asks; a change from any thread is announced on the thread
// that iterates the creating thread's main context. Clicks reach the handlers there too.
class DbusMenu {
 public:
  // Call on the thread that iterates the thread-default main context.
  static std::expected<std::unique_ptr<DbusMenu>, std::string> create(
      GDBusConnection* connection, const std::string& object_path,
      const std::shared_ptr<Menu>& menu, MenuActions actions);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  struct State;

 private:
  explicit DbusMenu(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace veyla::shell::gtk
