// tolvaren-mix in the real libobs. Each test is a process of its own (libobs starts once).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mix/mix_levels.hpp"
#include "testing/case_name.hpp"
#include "testing/fake_websocket.hpp"
#include "testing/levels_data.hpp"
#include "testing/obs_session.hpp"

namespace tolvaren::obs_testing {
namespace {

using mix::LevelsReply;

std::string start_line(const std::string& result) {
  return "[tolvaren-mix] 1.0 source:" MIX_FINGERPRINT " " + result;
}

// libobs with a stand-in obs-websocket and tolvaren-mix loaded.
struct LoadedMixModule {
  explicit LoadedMixModule(std::optional<speaker_layout> speakers = SPEAKERS_STEREO,
                           FakeWebsocket::Answer answer = FakeWebsocket::Answer::accepts)
      : obs(speakers), websocket(answer), module(obs.load_module(MIX_MODULE_PATH)) {
    obs.finish_loading();
  }

  LevelsReply levels() const { return read_levels(websocket.call("levels")); }

  ObsSession obs;
  FakeWebsocket websocket;
  obs_module_t* module;
};

TEST(MixModule, RegistersTheLevelsRequestWithObsWebsocket) {
  const LoadedMixModule mix;
  EXPECT_TRUE(mix.obs.logged(LOG_INFO, start_line("ready")));
  EXPECT_EQ(mix.websocket.vendor(), "tolvaren-mix");
  EXPECT_TRUE(mix.websocket.has_request("levels"));
  EXPECT_STREQ(obs_get_module_name(mix.module), "Tolvaren Orvet's mix meter");
  EXPECT_STREQ(obs_get_module_description(mix.module),
               "Tells Tolvaren Orvet how loud the finished mix is. It only listens.");
}

TEST(MixModule, WithoutObsWebsocketItLogsWhyAndDoesNothing) {
  ObsSession obs;
  obs.load_module(MIX_MODULE_PATH);
  obs.finish_loading();
  EXPECT_TRUE(obs.logged(
      LOG_DEBUG,
      "Unable to fetch obs-websocket proc handler object. obs-websocket not installed?"));
  EXPECT_TRUE(obs.logged(LOG_INFO, start_line("couldn't register, so it does nothing")));
}

struct RefusalCase {
  const char* name;
  FakeWebsocket::Answer answer;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, LeavesTheModuleUnregistered) {
  const LoadedMixModule mix(SPEAKERS_STEREO, GetParam().answer);
  EXPECT_TRUE(mix.obs.logged(LOG_INFO, start_line("couldn't register, so it does nothing")));
  EXPECT_FALSE(mix.websocket.has_request("levels"));
}

INSTANTIATE_TEST_SUITE_P(
    ObsWebsocket, Refusal,
    ::testing::Values(RefusalCase{"vendor", FakeWebsocket::Answer::refuses_vendor},
                      RefusalCase{"request", FakeWebsocket::Answer::refuses_request}),
    CaseName());

TEST(MixModule, FirstRequestStartsListeningToTheMix) {
  const LoadedMixModule mix;
  const LevelsReply reply = mix.levels();
  EXPECT_TRUE(reply.listening);
  EXPECT_EQ(reply.channels, 2);
  EXPECT_EQ(reply.age_ms < 0, reply.blocks == 0);

  LevelsReply later;
  ASSERT_TRUE(wait_until([&] { return (later = mix.levels()).blocks >= 3; }));
  EXPECT_GE(later.age_ms, 0);
  EXPECT_LT(later.age_ms, 1000);
  EXPECT_EQ(later.left, 0.0) << "nothing plays into the mix";
  EXPECT_EQ(later.right, 0.0);
}

TEST(MixModule, WithoutAudioOutputItDoesNotListenYet) {
  const LoadedMixModule mix(std::nullopt);
  EXPECT_EQ(mix.levels(), LevelsReply{});
  EXPECT_EQ(mix.levels(), LevelsReply{}) << "each request tries again";
}

struct LayoutCase {
  const char* name;
  speaker_layout speakers;
  std::int64_t channels;
};

class OutputLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OutputLayout, ReportsTheOutputsChannelCount) {
  const LoadedMixModule mix(GetParam().speakers);
  LevelsReply reply;
  ASSERT_TRUE(wait_until([&] { return (reply = mix.levels()).blocks > 0; }));
  EXPECT_EQ(reply.channels, GetParam().channels);
  EXPECT_EQ(reply.right, reply.left);
}

INSTANTIATE_TEST_SUITE_P(Speakers, OutputLayout,
                         ::testing::Values(LayoutCase{"mono", SPEAKERS_MONO, 1},
                                           LayoutCase{"five_point_one", SPEAKERS_5POINT1, 6}),
                         CaseName());

TEST(MixModule, AfterUnloadRequestsAreNotListening) {
  const LoadedMixModule mix;
  ASSERT_TRUE(mix.levels().listening);
  // libobs unloads modules only at shutdown; the module's own export stands in for it.
  void* handle = dlopen(MIX_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto unload = reinterpret_cast<void (*)()>(dlsym(handle, "obs_module_unload"));
  ASSERT_NE(unload, nullptr);
  unload();
  EXPECT_EQ(mix.levels(), LevelsReply{});
  EXPECT_EQ(mix.levels(), LevelsReply{}) << "it never attaches again";
  dlclose(handle);
}

}  // namespace
}  // namespace tolvaren::obs_testing
