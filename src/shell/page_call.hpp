#pragma once

#include "shell/access.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/command.hpp"

namespace veyla::shell {

// A command call from a page, as every backend serves it: the access check for its caller, then
// the program's command handler. A command the program doesn't have is rejected, and so is one
// whose handler throws; the call is answered once either way.
void serve_page_call(App& app, const AccessTable& access, const CommandHandler& handler,
                     const Caller& caller, CommandCall call);

}  // namespace veyla::shell
