/*
 * Tests the tray line and the recording and busy answers against status objects, with many members
 * of the wrong type.
 */
#include "kestrow/engine_status.hpp"

#include <gtest/gtest.h>

#include "kestrow/engine_state.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;

TEST(EngineStatus, TrayLine) {
  // Recording wins even when not paired. The string "true" for paired, an array status and a bare
  // string status all read as not paired. A numeric brief line or tenant falls back to the default
  // text.
  struct Case {
    json status;
    std::string line;
  } cases[] = {
      {{{"recorder", {{"state", "recording"}}}, {"paired", false}}, "Kestrow: RECORDING"},
      {{{"recorder", {{"state", "stopping"}}}}, "Kestrow: running, not paired"},
      {{{"paired", true}}, "Kestrow: on (paired)"},
      {{{"paired", true}, {"tenant_name", "Grace Church"}}, "Kestrow: on (Grace Church)"},
      {{{"paired", true}, {"tenant_name", 7}}, "Kestrow: on (paired)"},
      {{{"paired", true},
        {"kestrow_on", true},
        {"kestrow_brief", {{"line", "next service 10:00"}}}},
       "Kestrow: next service 10:00"},
      {{{"paired", true}, {"kestrow_on", "false"}, {"kestrow_brief", {{"line", "x"}}}},
       "Kestrow: x"},
      {{{"paired", true}, {"kestrow_brief", {{"line", 3}}}, {"tenant_name", "A"}},
       "Kestrow: on (A)"},
      {{{"paired", true}, {"kestrow_on", false}, {"kestrow_brief", {{"line", "x"}}}},
       "Orvet ready (paired), Kestrow off"},
      {{{"paired", true}, {"kestrow_on", false}, {"tenant_name", "A"}},
       "Orvet ready (A), Kestrow off"},
      {{{"paired", "true"}}, "Kestrow: running, not paired"},
      {json::array(), "Kestrow: running, not paired"},
      {json("recording"), "Kestrow: running, not paired"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_line(c.status), c.line) << c.status;
}

TEST(EngineStatus, RecordingAndBusy) {
  // When running is false or no status is cached, recording is nullopt and busy is false, even if
  // the cached status says recording. A numeric live of 1 is not busy.
  struct Case {
    bool running;
    std::optional<json> status;
    std::optional<bool> recording;
    bool busy;
  } cases[] = {
      {true, json{{"recorder", {{"state", "recording"}}}}, true, true},
      {true, json{{"recorder", {{"state", "idle"}, {"encoding", {"a.mp4"}}}}}, true, true},
      {true, json{{"recorder", {{"state", "idle"}, {"encoding", json::array()}}}}, false, false},
      {true, json{{"recorder", {{"encoding", "a.mp4"}}}}, false, false},
      {true, json{{"orvet", {{"live", true}}}}, false, true},
      {true, json{{"orvet", {{"live", 1}}}}, false, false},
      {true, json{{"orvet", {{"state", "starting"}}}}, false, true},
      {true, json{{"orvet", {{"state", "on"}}}}, false, true},
      {true, json{{"orvet", {{"state", "off"}}}}, false, false},
      {true, std::nullopt, std::nullopt, false},
      {false, json{{"recorder", {{"state", "recording"}}}}, std::nullopt, false},
      {false, json{{"orvet", {{"live", true}}}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Each case builds a fresh Ctl with only status and running set.
    Guarded<Ctl> ctl(Ctl{.status = c.status, .running = c.running});
    // value_or(nullptr) prints null for the case with no status.
    EXPECT_EQ(engine_recording(ctl), c.recording) << c.status.value_or(nullptr);
    EXPECT_EQ(engine_busy(ctl), c.busy) << c.status.value_or(nullptr);
  }
}

}  // namespace
}  // namespace veyla::kestrow
