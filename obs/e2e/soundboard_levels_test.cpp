// Both modules in one libobs: a ring's sine, played by the soundboard source into the mix,
// comes back as the peaks of the "levels" request. Each test is a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <obs.hpp>

#include "testing/fake_websocket.hpp"
#include "testing/levels_data.hpp"
#include "testing/obs_session.hpp"
#include "testing/ring_writer.hpp"
#include "testing/sine_writer.hpp"

namespace tolvaren::obs_testing {
namespace {

using mix::LevelsReply;

constexpr double kTolerance = 0.01;

// libobs with both modules and a soundboard source on output channel 0 playing a sine of 0.5
// on the left and 0.25 on the right.
class SoundboardLevels {
 public:
  explicit SoundboardLevels(speaker_layout speakers) : obs(speakers) {
    obs.load_module(MIX_MODULE_PATH);
    obs.load_module(SOUND_MODULE_PATH);
    obs.finish_loading();
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "ring", ring.id().c_str());
    obs_data_set_int(settings, "left", 1);
    obs_data_set_int(settings, "right", 2);
    source = obs_source_create("tolvaren_sound", "soundboard", settings, nullptr);
    obs_set_output_source(0, source);
  }

  LevelsReply levels() const { return read_levels(websocket.call("levels")); }

  // The first reply whose newest blocks carry the sine.
  LevelsReply playing() const {
    LevelsReply reply;
    EXPECT_TRUE(wait_until([&] { return (reply = levels()).left > 0.1; }));
    return reply;
  }

  ObsSession obs;
  FakeWebsocket websocket;
  RingWriter ring;
  SineWriter writer{ring, {0.5, 0.25}};
  OBSSourceAutoRelease source;
};

TEST(SoundboardLevels, LevelsReportThePeaksOfTheSoundboardInTheMix) {
  const SoundboardLevels session(SPEAKERS_STEREO);
  const LevelsReply reply = session.playing();
  EXPECT_TRUE(reply.listening);
  EXPECT_EQ(reply.channels, 2);
  EXPECT_NEAR(reply.left, 0.5, kTolerance);
  EXPECT_NEAR(reply.right, 0.25, kTolerance);
  EXPECT_GE(reply.age_ms, 0);
  EXPECT_LT(reply.age_ms, 1000);
  EXPECT_TRUE(wait_until([&] { return session.levels().blocks > reply.blocks; }))
      << "blocks keep counting";
}

TEST(SoundboardLevels, MonoMixReportsTheSamePeakOnBothSides) {
  const SoundboardLevels session(SPEAKERS_MONO);
  const LevelsReply reply = session.playing();
  EXPECT_EQ(reply.channels, 1);
  EXPECT_EQ(reply.right, reply.left);
}

}  // namespace
}  // namespace tolvaren::obs_testing
