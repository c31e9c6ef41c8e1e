#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace veyla::shell::gtk {

// Desktop notifications through org.freedesktop.Notifications. The conversation with the
// notification service runs on the thread that iterates the creating thread's main context.
class DesktopNotifications {
 public:
  using ActionListener = std::function<void(const std::string& action,
                                            const std::map<std::string, std::string>& extra)>;

  // Call on the event-loop thread.
  DesktopNotifications(GDBusConnection* session, std::string app_name);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // From another thread, waits for the service's answer and reports its failure. On the
  // event-loop thread, which must not wait, it only sends the request; a failure is logged.
  Result show(const Notification& notification);
  // A click on a notification (its default action) is reported as action "tap" with the
  // notification's `extra`, on the event-loop thread.
  void on_action(ActionListener listener);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace veyla::shell::gtk
