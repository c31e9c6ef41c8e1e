#include "tests/support/test_app.hpp"

#include "config/app_context.hpp"
#include "config/asset_table.hpp"

namespace veyla::testing {

// Builds the program's real context once, the first time it is asked for.
const shell::AppContext& program_context() {
  static const shell::AppContext context = config::build_app_context(config::build_asset_table());
  return context;
}

std::unique_ptr<FakeApp> make_fake_app(shell::AppBuilder builder) {
  // The deep-link plug-in is added only when the builder has none; any plug-in of its own replaces
  // it.
  if (builder.plugins.empty()) builder.plugin(shell::DeepLinkPlugin{});
  return std::make_unique<FakeApp>(std::move(builder), program_context());
}

}  // namespace veyla::testing
