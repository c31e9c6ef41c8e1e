#include "kestrow/open_orvet.hpp"

#include "kestrow/engine_windows.hpp"
#include "kestrow/sibling_apps.hpp"

namespace veyla::kestrow {

void open_orvet(const shell::AppHandle& app, const EngineClient& engine, bool launch) {
  const bool installed = find_sibling_app(ORVET_APP).has_value();
  if (installed && !launch) return;
  // Found again when it starts: it may have gone meanwhile, and then its page opens instead.
  app.with([&engine, installed](shell::App& running) {
    (void)(installed ? open_orvet_app(running, engine) : open_orvet_window(running, engine));
  });
}

}  // namespace veyla::kestrow
