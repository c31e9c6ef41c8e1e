#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "main/dispatcher.hpp"
#include "platform/child_process.hpp"
#include "shell/menu_model.hpp"
#include "tests/support/fake_engine.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::testing {

// A fake application wired for the engine link: the stand-in engine installed as its engine
// program, `Ctl` managed with its tray status item, the page commands dispatched with a client on
// the stand-in's port, and the log captured.
class EngineRoom : public ::testing::Test {
 protected:
  EngineRoom() {
    shell::AppBuilder builder;
    builder.plugin(shell::DeepLinkPlugin{});
    builder.manage(ctl);
    builder.on_command = [engine = client](shell::App& called, shell::CommandCall call) {
      return program::dispatch_command(called, std::move(call), engine);
    };
    app = make_fake_app(std::move(builder));
    app->resources_dir = FakeEngine::program_folder();
    item = std::dynamic_pointer_cast<shell::ModelMenuItem>(
        *app->create_menu_item({.id = "kes_state", .text = "Kestrow: off", .enabled = false}));
    ctl->lock()->item = item;
  }

  ~EngineRoom() override {
    app->wait_for_tasks();
    std::shared_ptr<platform::ChildProcess> child = ctl->lock()->child;
    if (child) {
      (void)child->terminate();
      (void)child->wait();
    }
  }

  std::string line() const { return item->spec().text; }

  // Waits in real time for the engine process in `Ctl` to end by itself.
  void wait_until_our_engine_ended() {
    std::shared_ptr<platform::ChildProcess> child = ctl->lock()->child;
    ASSERT_TRUE(child);
    ASSERT_TRUE(wait_until([&] {
      auto ended = child->try_wait();
      return ended && *ended;
    })) << "the engine did not end";
  }

  shell::Responder::Answer call(const std::string& name, nlohmann::json payload = {}) {
    if (payload.is_null()) payload = nlohmann::json::object();
    return app->call_command(name, std::move(payload), page_caller("main", kSite + "/app/x")).get();
  }

  LogCapture log;
  FakeEngine engine;
  kestrow::EngineClient client{engine.port()};
  Shared<kestrow::Ctl> ctl = make_shared_guarded<kestrow::Ctl>();
  std::unique_ptr<FakeApp> app;
  std::shared_ptr<shell::ModelMenuItem> item;
};

}  // namespace veyla::testing
