#include "shell/page_call.hpp"

#include <memory>
#include <string>
#include <utility>

namespace veyla::shell {

void serve_page_call(App& app, const AccessTable& access, const CommandHandler& handler,
                     const Caller& caller, CommandCall call) {
  const auto responder = call.responder;
  auto allowed = check_command_access(access, call.name, caller);
  if (!allowed) return responder->reject(allowed.error());
  const std::string name = call.name;
  bool handled = false;
  reject_if_thrown(name, *responder, [&] { handled = handler && handler(app, std::move(call)); });
  // After a throw the call has its answer already, and this one is ignored.
  if (!handled) responder->reject("command " + name + " not found");
}

}  // namespace veyla::shell
