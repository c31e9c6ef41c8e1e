/*
 * Tests unpack_package against packages built by test helpers. A parameterised suite feeds hostile
 * members that must each be refused with a message naming them, leaving nothing but "unpacked" in
 * the test folder. Further cases cover a real tar of a program tree, links that stay inside, an
 * empty archive, non-gzip input, the byte and entry limits, and an existing destination. Each test
 * gets its own temporary folder through dir_.
 */
#include "update/package_unpack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "tests/support/temp_dir.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

using ::testing::HasSubstr;
using testing::read_text;
using testing::TestMember;
using Kind = TestMember::Kind;

// Packages are unpacked into "unpacked" inside a folder of the test's own, so anything that
// escapes shows up beside it.
class UnpackTest : public ::testing::Test {
 protected:
  // A path inside the test's folder that does not exist yet, as unpack_package requires.
  std::filesystem::path destination() const { return dir_.path() / "unpacked"; }

  std::expected<void, std::string> unpack(const std::vector<std::uint8_t>& bytes,
                                          const UnpackLimits& limits = {}) const {
    return unpack_package(bytes, destination(), limits);
  }

  // Lists the names directly in the test's folder; anything a refused member managed to write
  // outside would appear here beside "unpacked".
  std::set<std::string> beside_destination() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  veyla::testing::TempDir dir_;
};

// One refused package: label names the generated test, members build the archive, and message must
// appear in the error.
struct RefusedCase {
  std::string label;
  std::vector<TestMember> members;
  std::string message;
};

class RefusedMemberTest : public UnpackTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMemberTest, IsRefusedByNameAndNothingLandsOutside) {
  const auto& refused = GetParam();
  auto members = refused.members;
  // An absolute member aims at a place in the test's folder, where a leak would be seen.
  for (auto& member : members) {
    if (member.name == "ABSOLUTE") member.name = (dir_.path() / "escaped").string();
  }

  const auto unpacked = unpack(testing::write_package(members));

  ASSERT_FALSE(unpacked);
  EXPECT_THAT(unpacked.error(), HasSubstr(refused.message));
  // Only "unpacked" may remain, so no file or link was written beside the destination, even by
  // members accepted before the refusal.
  EXPECT_EQ(beside_destination(), std::set<std::string>{"unpacked"});
}

// link_climbing_after_a_name shows why only leading ".." parts may climb: "here" points at ".",
// yet "here/../x" is refused. file_through_link depends on open_parent's O_NOFOLLOW, and
// link_over_file on symlinkat not replacing an entry.
INSTANTIATE_TEST_SUITE_P(
    Unpack, RefusedMemberTest,
    ::testing::Values(
        RefusedCase{
            "absolute", {{.name = "ABSOLUTE", .data = "x"}}, "is refused: its name is absolute"},
        RefusedCase{"parent", {{.name = "../x", .data = "x"}}, "member \"../x\" is refused"},
        RefusedCase{"parent_inside_path",
                    {{.name = "a/../../x", .data = "x"}},
                    "member \"a/../../x\" is refused: its name climbs out"},
        RefusedCase{"link_to_etc",
                    {{.kind = Kind::symlink, .name = "etc", .data = "/etc"}},
                    "member \"etc\" is refused: it is a link pointing outside"},
        RefusedCase{"link_climbing_out",
                    {{.kind = Kind::symlink, .name = "a/up", .data = "../../x"}},
                    "member \"a/up\" is refused: it is a link pointing outside"},
        RefusedCase{"link_climbing_after_a_name",
                    {{.kind = Kind::symlink, .name = "here", .data = "."},
                     {.kind = Kind::symlink, .name = "out", .data = "here/../x"}},
                    "member \"out\" is refused: it is a link pointing outside"},
        RefusedCase{"file_through_link",
                    {{.kind = Kind::folder, .name = "sub", .mode = 0755},
                     {.kind = Kind::symlink, .name = "l", .data = "sub"},
                     {.name = "l/x", .data = "x"}},
                    "member \"l/x\" is refused: its path passes through a file or a link"},
        RefusedCase{
            "hard_link",
            {{.name = "a", .data = "x"}, {.kind = Kind::hard_link, .name = "b", .data = "a"}},
            "member \"b\" is refused: it is a hard link"},
        RefusedCase{"fifo",
                    {{.kind = Kind::fifo, .name = "pipe"}},
                    "member \"pipe\" is refused: it is a special file"},
        RefusedCase{"device",
                    {{.kind = Kind::char_device, .name = "null"}},
                    "member \"null\" is refused: it is a special file"},
        RefusedCase{"twice",
                    {{.name = "a", .data = "first"}, {.name = "a", .data = "second"}},
                    "member \"a\" is refused: it appears twice"},
        RefusedCase{"link_over_file",
                    {{.name = "a", .data = "x"}, {.kind = Kind::symlink, .name = "a", .data = "b"}},
                    "member \"a\" is refused: it appears twice"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.label; });

// Builds a tree on disk, archives it with tar_folder, then removes it, so the unpacked result can
// only come from the package. notes.txt is given 04777, which the mask and floor turn into 0755.
TEST_F(UnpackTest, UnpacksATreeMadeByTar) {
  const auto tree = dir_.path() / "tree";
  testing::make_program_folder(tree, "1.2.3");
  std::filesystem::create_directories(tree / "kestrow");
  dir_.write("tree/kestrow/TolvarenKestrow.exe", "engine");
  dir_.write("tree/notes.txt", "notes");
  std::filesystem::permissions(tree / "notes.txt", std::filesystem::perms(04777));
  const auto package = testing::tar_folder(tree);
  std::filesystem::remove_all(tree);

  ASSERT_TRUE(unpack(package)) << unpack(package).error();

  EXPECT_EQ(read_text(destination() / "veyla"), "1.2.3");
  EXPECT_EQ(read_text(destination() / "kestrow" / "TolvarenKestrow.exe"), "engine");
  struct stat program {};
  ASSERT_EQ(stat((destination() / "veyla").c_str(), &program), 0);
  EXPECT_EQ(program.st_mode & 07777, 0755u);
  struct stat notes {};
  ASSERT_EQ(stat((destination() / "notes.txt").c_str(), &notes), 0);
  EXPECT_EQ(notes.st_mode & 07777, 0755u) << "set-id bits and others' write access are dropped";
}

// bin/foo reads through two links: "../lib/./libfoo.so" at depth 1, then "libfoo.so.1". This shows
// that "." parts are dropped and that one leading ".." at depth 1 is allowed. "root" pointing at
// "." climbs no levels at all.
TEST_F(UnpackTest, KeepsLinksThatStayInside) {
  const auto unpacked = unpack(testing::write_package({
      {.name = "lib/libfoo.so.1", .data = "library"},
      {.kind = Kind::symlink, .name = "lib/libfoo.so", .data = "libfoo.so.1"},
      {.kind = Kind::symlink, .name = "bin/foo", .data = "../lib/./libfoo.so"},
      {.kind = Kind::symlink, .name = "root", .data = "."},
  }));

  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(read_text(destination() / "bin" / "foo"), "library");
  EXPECT_EQ(std::filesystem::read_symlink(destination() / "root"), ".");
}

// An archive with no members still creates the destination, leaving it empty.
TEST_F(UnpackTest, AnEmptyArchiveGivesAnEmptyFolder) {
  ASSERT_TRUE(unpack(testing::write_package({})));
  EXPECT_TRUE(std::filesystem::is_empty(destination()));
}

TEST_F(UnpackTest, RefusesWhatIsNotAGzipTar) {
  const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'r'};
  const std::vector<std::uint8_t> nothing;

  // The destination is removed before each try because every unpack must create it fresh. Both
  // garbage and empty input end with the read-failure prefix and libarchive's message.
  for (const auto& bytes : {garbage, nothing}) {
    std::filesystem::remove_all(destination());
    const auto unpacked = unpack(bytes);
    ASSERT_FALSE(unpacked);
    EXPECT_THAT(unpacked.error(), HasSubstr("the package cannot be read: "));
  }

  std::filesystem::remove_all(destination());
  // A package the helper writes without gzip is refused at its first header, before that member is
  // written.
  const auto plain = unpack(testing::write_package({{.name = "veyla", .data = "x"}}, false));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "the package is not gzip-compressed");
  EXPECT_FALSE(std::filesystem::exists(destination() / "veyla"));
}

TEST_F(UnpackTest, StopsAtTheLimits) {
  // 5000 bytes against a 4096 limit fails either in the header size check or in copy_data; both
  // give the same message.
  const auto big = testing::write_package({{.name = "big", .data = std::string(5000, 'x')}});
  const auto bytes_refused = unpack(big, {.max_total_bytes = 4096});
  ASSERT_FALSE(bytes_refused);
  EXPECT_EQ(bytes_refused.error(), "the package unpacks to more than 4096 bytes");

  std::filesystem::remove_all(destination());
  const auto many = testing::write_package(
      {{.name = "a", .data = "1"}, {.name = "b", .data = "2"}, {.name = "c", .data = "3"}});
  // With max_entries 2, the third member's header trips the count after a and b are already
  // unpacked.
  const auto entries_refused = unpack(many, {.max_entries = 2});
  ASSERT_FALSE(entries_refused);
  EXPECT_EQ(entries_refused.error(), "the package holds more than 2 members");
}

TEST_F(UnpackTest, NeedsAFreshDestination) {
  // The destination exists beforehand, so mkdir fails with EEXIST and the message carries the
  // operating system's text for it. The file already inside stays untouched.
  std::filesystem::create_directories(destination());
  dir_.write("unpacked/kept", "mine");

  const auto unpacked = unpack(testing::write_package({{.name = "kept", .data = "theirs"}}));

  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(),
            "cannot create the folder " + destination().string() + ": File exists");
  EXPECT_EQ(read_text(destination() / "kept"), "mine");
}

}  // namespace
}  // namespace veyla::update
