/*
 * Tests the ring helpers against real shared memory. A RingWriter creates the object, a
 * RingMapping opens it by name, and reads go through RingMapping::access, which hands a RingView
 * to a callback and returns a flag. The cut tests expect that flag to be false. Format limits,
 * broken header fields, a short object, a missing object and an object cut during a read are each
 * checked.
 */
#include "sound/sound_ring.hpp"

#include <gtest/gtest.h>

#include "sound/ring_mapping.hpp"
#include "testing/case_name.hpp"
#include "testing/ring_writer.hpp"

namespace tolvaren::sound {
namespace {

using obs_testing::RingWriter;

// Reads the session inside access, so the header is checked on the live mapping each time; 0 means
// it was not valid.
std::uint64_t session_of(RingMapping& mapping) {
  std::uint64_t session = 0;
  mapping.access([&](const RingView& view) { session = ring_session(view); });
  return session;
}

TEST(RingId, IsSixteenLowerCaseHexDigits) {
  EXPECT_TRUE(is_ring_id("0123456789abcdef"));
  EXPECT_FALSE(is_ring_id("0123456789ABCDEF"));
  EXPECT_FALSE(is_ring_id("0123456789abcde"));
  EXPECT_FALSE(is_ring_id("0123456789abcdef0"));
  EXPECT_FALSE(is_ring_id("0123456789abcdeg"));
  EXPECT_FALSE(is_ring_id("../../etc/passwd"));
  EXPECT_FALSE(is_ring_id(""));
}

struct FormatCase {
  std::uint32_t rate;
  std::uint32_t channels;
  std::uint32_t capacity;
  bool accepted;
};

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, IsAcceptedWithinItsRanges) {
  const FormatCase& format = GetParam();
  EXPECT_EQ(format_accepted(format.rate, format.channels, format.capacity), format.accepted);
}

// Each case sits on one side of a limit. 8'388'608 frames of 2 channels fill the 16'777'216 slots
// exactly, and one frame more is refused; with 64 channels the limit is 262'144.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Format,
    ::testing::Values(FormatCase{48000, 2, 32769, true}, FormatCase{48000, 2, 32768, false},
                      FormatCase{48000, 2, 8'388'608, true}, FormatCase{48000, 2, 8'388'609, false},
                      FormatCase{48000, 1, 16'777'216, true}, FormatCase{48000, 64, 262'144, true},
                      FormatCase{48000, 64, 262'145, false}, FormatCase{48000, 0, 32769, false},
                      FormatCase{48000, 65, 32769, false}, FormatCase{7999, 2, 32769, false},
                      FormatCase{8000, 2, 32769, true}, FormatCase{384000, 2, 32769, true},
                      FormatCase{384001, 2, 32769, false}));

struct HeaderCase {
  const char* name;
  std::size_t offset;
  std::uint32_t value;
};

class BrokenHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BrokenHeader, HasNoSession) {
  RingWriter ring;
  RingMapping mapping;
  ASSERT_TRUE(mapping.open(ring_name(ring.id())));
  // A fresh writer announces session 1, so this shows the header was valid before the field is
  // broken.
  ASSERT_EQ(session_of(mapping), 1u);
  ring.set_u32(GetParam().offset, GetParam().value);
  EXPECT_EQ(session_of(mapping), 0u);
}

// The magic case changes only the top byte of the word. The ready_two case shows that ready must
// be exactly 1, not merely nonzero.
INSTANTIATE_TEST_SUITE_P(Fields, BrokenHeader,
                         ::testing::Values(HeaderCase{"magic", field::kMagic, 0x32535754},
                                           HeaderCase{"version", field::kVersion, 2},
                                           HeaderCase{"not_ready", field::kReady, 0},
                                           HeaderCase{"ready_two", field::kReady, 2}),
                         obs_testing::CaseName());

TEST(RingMapping, MapsAFullSizeRing) {
  RingWriter ring;
  RingMapping mapping;
  EXPECT_TRUE(mapping.open(ring_name(ring.id())));
  EXPECT_TRUE(mapping.is_open());
}

TEST(RingMapping, RefusesARingShorterThanTheMappedSize) {
  // One byte short of kRingBytes is enough for open to refuse the object.
  RingWriter ring(RingWriter::unique_id(), kRingBytes - 1);
  RingMapping mapping;
  EXPECT_FALSE(mapping.open(ring_name(ring.id())));
  EXPECT_FALSE(mapping.is_open());
}

struct CutCase {
  const char* name;
  std::size_t bytes;
  std::size_t slot;  // the sample read before and after the cut
};

class CutUnderAnAccess : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUnderAnAccess, ReadsZerosAndClosesTheRing) {
  RingWriter ring;
  constexpr std::int32_t kWritten = 0x5a5a5a5a;
  // The marker is stored before the mapping opens, so `before` shows the slot was readable.
  ring.set_u32(kHeaderBytes + GetParam().slot * sizeof(std::int32_t), kWritten);
  RingMapping mapping;
  ASSERT_TRUE(mapping.open(ring_name(ring.id())));
  std::int32_t before = 0;
  std::int32_t after = -1;
  const bool whole = mapping.access([&](const RingView& view) {
    before = view.sample(GetParam().slot);
    // The object is cut while the callback still holds the view, which is the case access has to
    // survive.
    ring.resize(GetParam().bytes);
    after = view.sample(GetParam().slot);
  });
  EXPECT_FALSE(whole);
  EXPECT_EQ(before, kWritten);
  // After the cut, the same slot reads as zero instead of the marker.
  EXPECT_EQ(after, 0) << "read as silence";
  EXPECT_FALSE(mapping.is_open());
  ring.resize(kRingBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, CutUnderAnAccess,
    ::testing::Values(CutCase{"to_nothing", 0, 0}, CutCase{"to_the_header", kHeaderBytes, 0},
                      CutCase{"by_a_page", kRingBytes - kHeaderBytes, kSampleSlots - 1}),
    obs_testing::CaseName());

TEST(RingMapping, AccessOnAWholeRingKeepsItOpen) {
  RingWriter ring;
  RingMapping mapping;
  ASSERT_TRUE(mapping.open(ring_name(ring.id())));
  EXPECT_EQ(session_of(mapping), 1u);
  EXPECT_TRUE(mapping.is_open());
}

TEST(RingMapping, RefusesAMissingRing) {
  RingMapping mapping;
  EXPECT_FALSE(mapping.open(ring_name(RingWriter::unique_id())));
}

}  // namespace
}  // namespace tolvaren::sound
