// tolvaren-sound in the real libobs. Each test is a process of its own (libobs starts once).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <obs.hpp>
#include <optional>
#include <string>
#include <thread>

#include "testing/audio_capture.hpp"
#include "testing/case_name.hpp"
#include "testing/obs_session.hpp"
#include "testing/ring_writer.hpp"
#include "testing/sine_writer.hpp"

namespace tolvaren::obs_testing {
namespace {

// Peaks must lie within this margin of the expected sine amplitudes to count as a match.
constexpr float kTolerance = 1e-3f;

// Builds the three settings the source reads: the ring id, and the ring channels for left and
// right, counted from 1. The same settings serve for creating a source and for updating one.
OBSDataAutoRelease sound_settings(const std::string& ring, std::int64_t left, std::int64_t right) {
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_string(settings, "ring", ring.c_str());
  obs_data_set_int(settings, "left", left);
  obs_data_set_int(settings, "right", right);
  return settings;
}

// libobs with tolvaren-sound loaded.
struct LoadedSoundModule {
  // obs is declared before module, so the libobs session exists when the module is loaded in this
  // initializer. Loading is finished only after the module is in.
  LoadedSoundModule() : module(obs.load_module(SOUND_MODULE_PATH)) { obs.finish_loading(); }

  // Creates a source of the registered id "tolvaren_sound" that plays the given ring channels.
  OBSSourceAutoRelease create(const std::string& ring, std::int64_t left, std::int64_t right) {
    return obs_source_create("tolvaren_sound", "soundboard", sound_settings(ring, left, right),
                             nullptr);
  }

  ObsSession obs;
  obs_module_t* module;
};

// Waits for a fresh stretch of audio and tells whether its peaks are `expected`.
bool plays(AudioCapture& capture, std::array<float, 2> expected) {
  // Each try resets the capture and listens for 50 ms, so only audio from the current try counts.
  // At least one frame must have arrived, and both peaks must match.
  return wait_until([&] {
    capture.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto peaks = capture.peaks();
    return capture.frames() > 0 && std::abs(peaks[0] - expected[0]) < kTolerance &&
           std::abs(peaks[1] - expected[1]) < kTolerance;
  });
}

// Whether the source stays silent for a stretch long enough for its reader to try the ring
// again twice.
bool stays_silent(AudioCapture& capture) {
  // 600 ms covers more than two of the reader's open tries, which come every 50 ticks of 5 ms,
  // about 250 ms apart. Any peak other than exactly zero fails.
  capture.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const auto peaks = capture.peaks();
  return peaks[0] == 0.0f && peaks[1] == 0.0f;
}

// The log line must carry the build's fingerprint. The output flags are compared as a raw value.
TEST(SoundModule, RegistersTheSoundboardSource) {
  const LoadedSoundModule sound;
  EXPECT_TRUE(
      sound.obs.logged(LOG_INFO, "[tolvaren-sound] 1.0 source:" SOUND_FINGERPRINT " ready"));
  EXPECT_STREQ(obs_source_get_display_name("tolvaren_sound"), "Tolvaren soundboard");
  EXPECT_EQ(obs_get_source_output_flags("tolvaren_sound"), 0x82u);
  EXPECT_EQ(obs_source_get_icon_type("tolvaren_sound"), OBS_ICON_TYPE_AUDIO_INPUT);
  EXPECT_STREQ(obs_get_module_name(sound.module), "Tolvaren Orvet's soundboard input");
  EXPECT_STREQ(obs_get_module_description(sound.module),
               "Plays the soundboard channels chosen in Tolvaren Orvet.");
}

// The ring holds four channels at 0.5, 0.25, 0.125 and 0. Left chooses channel 3 and right chooses
// channel 1, so left peaks at 0.125 and right at 0.5.
TEST(SoundModule, PlaysTheTwoChosenRingChannels) {
  LoadedSoundModule sound;
  RingWriter ring({.sample_rate = 48000, .channels = 4, .capacity = 48000});
  const SineWriter writer(ring, {0.5, 0.25, 0.125, 0.0});
  const OBSSourceAutoRelease source = sound.create(ring.id(), 3, 1);
  AudioCapture capture(source);
  EXPECT_TRUE(plays(capture, {0.125f, 0.5f}));
}

// The update changes only the ring id. The reader drops the old mapping and opens the new ring at
// once, without waiting for the next open try, so the quieter sine follows within plays' retries.
TEST(SoundModule, ChangingTheRingSwitchesToTheOtherRing) {
  LoadedSoundModule sound;
  RingWriter loud;
  RingWriter quiet;
  const SineWriter loud_writer(loud, {0.5, 0.5});
  const SineWriter quiet_writer(quiet, {0.25, 0.25});
  const OBSSourceAutoRelease source = sound.create(loud.id(), 1, 2);
  AudioCapture capture(source);
  ASSERT_TRUE(plays(capture, {0.5f, 0.5f}));
  obs_source_update(source, sound_settings(quiet.id(), 1, 2));
  EXPECT_TRUE(plays(capture, {0.25f, 0.25f}));
}

// Each source follows the same ring with its own channel choice. The second swaps the channels, so
// its peaks mirror those of the first.
TEST(SoundModule, TwoSourcesOnOneRingBothPlay) {
  LoadedSoundModule sound;
  RingWriter ring;
  const SineWriter writer(ring, {0.5, 0.25});
  const OBSSourceAutoRelease first = sound.create(ring.id(), 1, 2);
  const OBSSourceAutoRelease second = sound.create(ring.id(), 2, 1);
  AudioCapture first_capture(first);
  AudioCapture second_capture(second);
  EXPECT_TRUE(plays(first_capture, {0.5f, 0.25f}));
  EXPECT_TRUE(plays(second_capture, {0.25f, 0.5f}));
}

// A fresh id that no writer has created. Nothing may be played, and after the last reference is
// dropped, drain must return instead of hanging on the reader.
TEST(SoundModule, SourceWhoseRingNeverOpenedIsSilentAndGoesAtOnce) {
  LoadedSoundModule sound;
  OBSSourceAutoRelease source = sound.create(RingWriter::unique_id(), 1, 2);
  {
    const AudioCapture capture(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(capture.frames(), 0u);
  }
  source = nullptr;
  sound.obs.drain();  // returns once the source is destroyed and its reader joined
}

// The cuts a writer may make to a live ring.
struct CutCase {
  const char* name;
  std::size_t bytes;
  bool samples_writable;  // whether the sine's part of the ring is still within the object
};

const CutCase kCuts[] = {{"to_nothing", 0, false},
                         {"to_the_header", sound::kHeaderBytes, false},
                         {"by_a_page", sound::kRingBytes - sound::kHeaderBytes, true}};

class CutRing : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutRing, IsSilentWhileShortAndPlaysAgainOnceWhole) {
  LoadedSoundModule sound;
  RingWriter ring;
  // The writer is held in an optional so it can stop before a cut that leaves its samples outside
  // the object. It is started afresh once the ring is whole.
  std::optional<SineWriter> writer(std::in_place, ring, std::vector{0.5, 0.5});
  const OBSSourceAutoRelease source = sound.create(ring.id(), 1, 2);
  AudioCapture capture(source);
  ASSERT_TRUE(plays(capture, {0.5f, 0.5f}));

  // Only the by_a_page cut keeps the writer running through the cut.
  if (!GetParam().samples_writable) writer.reset();
  ring.resize(GetParam().bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // what was played before drains
  EXPECT_TRUE(stays_silent(capture));

  writer.reset();
  // grow_back restores the full size. The source picks the ring up at its next open try, which
  // plays retries long enough to catch.
  ring.grow_back(2);
  writer.emplace(ring, std::vector{0.5, 0.5});
  EXPECT_TRUE(plays(capture, {0.5f, 0.5f}));
}

INSTANTIATE_TEST_SUITE_P(Rings, CutRing, ::testing::ValuesIn(kCuts), CaseName());

// For 30 seconds the ring keeps changing size under the reader. A block copied across a cut must
// be dropped, not played, so every one-second stretch may peak no higher than the sine's 0.5.
TEST(SoundModule, SurvivesAWriterCuttingAndGrowingBackItsRingInATightLoop) {
  constexpr auto kChurn = std::chrono::seconds(30);
  LoadedSoundModule sound;
  RingWriter ring;
  const OBSSourceAutoRelease source = sound.create(ring.id(), 1, 2);
  AudioCapture capture(source);
  {
    // Between two writes of the sine the writer cuts the ring and grows it back, again and
    // again, keeping its session and position, so reads land on the ring in every state.
    std::size_t next_cut = 0;
    const SineWriter churning(ring, {0.5, 0.5}, [&](auto next_write) {
      while (std::chrono::steady_clock::now() < next_write) {
        const std::uint64_t session = ring.get_u64(sound::field::kSession);
        const std::uint64_t write_pos = ring.write_pos();
        // Cycles through the three cut sizes in turn.
        ring.resize(kCuts[next_cut++ % std::size(kCuts)].bytes);
        // The session and write position are restored as they were, so the reader never sees a new
        // session or a writer starting over. It sees only the size change.
        ring.grow_back(session, write_pos);
      }
    });
    for (const auto end = std::chrono::steady_clock::now() + kChurn;
         std::chrono::steady_clock::now() < end;) {
      capture.reset();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto peaks = capture.peaks();
      ASSERT_LE(peaks[0], 0.5f + kTolerance) << "nothing but the sine or silence is played";
      ASSERT_LE(peaks[1], 0.5f + kTolerance) << "nothing but the sine or silence is played";
    }
  }
  // The churning writer is gone by now, so a plain writer fills the whole ring.
  const SineWriter writer(ring, {0.5, 0.5});
  EXPECT_TRUE(plays(capture, {0.5f, 0.5f})) << "plays again once the ring stays whole";
}

}  // namespace
}  // namespace tolvaren::obs_testing
