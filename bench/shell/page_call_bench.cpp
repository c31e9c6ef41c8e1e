// veyla's side of the page-call benchmark: the real GTK shell, access table and command
// dispatcher, with page_calls.html as a local page of the main window. Its page calls go through
// the real bridge to the real commands (power_status, kestrow_api against the engine on the given
// port) and to the benchmark's own commands (bench_fill, bench_echo, bench_clock, bench_memory,
// bench_report, as page_call_floor answers them); the page's report is written on standard output.
// Usage: page_call_bench PAGE.html.br ENGINE_PORT   (PAGE.html.br: the page, Brotli-compressed)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "call_clock.hpp"
#include "config/app_context.hpp"
#include "config/asset_table.hpp"
#include "main/dispatcher.hpp"
#include "main/shared_state.hpp"
#include "process_memory.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace {

using namespace veyla;

constexpr const char* kPage = "page_calls.html";
constexpr const char* kBenchCommands[] = {"bench_fill", "bench_echo", "bench_clock", "bench_memory",
                                          "bench_report"};

// The benchmark's own commands, answered where the dispatcher answers its quick ones: on the
// GTK thread, at once.
bool bench_command(shell::App& app, const shell::CommandCall& call, bench::CallClock& clock) {
  clock.arrived(call.name);
  if (call.name == "bench_fill") {
    call.responder->resolve(std::string(call.payload.at("bytes").get<std::size_t>(), 'x'));
  } else if (call.name == "bench_echo") {
    call.responder->resolve(call.payload);
  } else if (call.name == "bench_clock") {
    if (call.payload.contains("command")) {
      clock.watch(call.payload["command"].get<std::string>());
      call.responder->resolve(nullptr);
    } else {
      call.responder->resolve(clock.round_trips());
    }
  } else if (call.name == "bench_memory") {
    call.responder->resolve(bench::process_memory());
  } else if (call.name == "bench_report") {
    std::printf("%s\n", call.payload.dump().c_str());
    std::fflush(stdout);
    app.exit(0);
  } else {
    return false;
  }
  return true;
}

// The program's own context and access table, plus the page and the grants of the benchmark's
// commands, which the main window's local pages get like the program's own commands.
shell::AppContext bench_context(std::vector<std::uint8_t> page) {
  auto assets = config::build_asset_table();
  assets.entries.emplace(std::string("/") + kPage, std::move(page));
  auto context = config::build_app_context(std::move(assets));
  context.app_config.identifier += ".bench";
  for (const char* name : kBenchCommands) {
    context.access.allowed[name] = {shell::CommandGrant{.window_patterns = {"main"}}};
  }
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: page_call_bench PAGE.html.br ENGINE_PORT\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(file), {}};
  if (page.empty()) {
    std::fprintf(stderr, "page_call_bench: cannot read %s\n", argv[1]);
    return 2;
  }

  auto shared = program::make_shared_state();
  shared.engine = kestrow::EngineClient(static_cast<std::uint16_t>(std::atoi(argv[2])));
  shell::AppBuilder builder;
  builder.manage(shared.ctl).manage(shared.upd).manage(shared.frames).manage(shared.power);
  builder.on_command = [engine = shared.engine, clock = std::make_shared<bench::CallClock>()](
                           shell::App& app, shell::CommandCall call) {
    return bench_command(app, call, *clock) ||
           program::dispatch_command(app, std::move(call), engine);
  };
  builder.setup = [](shell::App& app) -> std::expected<void, std::string> {
    auto window = app.build_window({.label = "main",
                                    .content = shell::LocalPage{kPage},
                                    .title = "Page calls",
                                    .inner_size = {800, 600}});
    if (!window) return std::unexpected(window.error());
    return {};
  };

  shell::gtk::GtkBackend backend({argv[0]});
  auto app = backend.build(std::move(builder), bench_context(std::move(page)));
  if (!app) {
    std::fprintf(stderr, "page_call_bench: %s\n", app.error().c_str());
    return 1;
  }
  return (*app)->run({});
}
