/*
 * Tests install_package against a program folder made as release 1.0.0 in a temporary directory. A
 * good release is swapped in and the old folder is kept aside, and leftovers of an interrupted
 * unpacking are replaced. Bad packages, and folders that aren't Veyla's, are refused with a
 * message that says why. Refusals are checked by what stays: the installed program, no unpacked or
 * old folder, and, for refused folders, an unchanged listing of every file.
 */
#include "update/install_package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "tests/support/temp_dir.hpp"
#include "update/program_folder.hpp"
#include "update/program_mark.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

using ::testing::HasSubstr;
using testing::make_program_folder;
using testing::read_text;
using testing::TestMember;

class InstallPackageTest : public ::testing::Test {
 protected:
  InstallPackageTest() { make_program_folder(program(), "1.0.0"); }

  std::filesystem::path program() const { return dir_.path() / "veyla"; }

  std::vector<std::uint8_t> release(const std::string& version) const {
    return testing::release_package(dir_.path(), version);
  }

  // Every path below the test's folder, with the content of each file.
  std::map<std::string, std::string> folder_listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      // Directories map to an empty string, so a changed file content, or any path appearing or
      // vanishing, changes the map.
      listing[entry.path().string()] = entry.is_regular_file() ? read_text(entry.path()) : "";
    }
    return listing;
  }

  // After a refused package the old program is intact and neither the unpacked nor the old folder
  // remains, so the failure was cleaned up rather than half swapped.
  void expect_untouched() const {
    EXPECT_EQ(read_text(program() / "veyla"), "1.0.0");
    EXPECT_FALSE(std::filesystem::exists(unpacked_folder_for(program())));
    EXPECT_FALSE(std::filesystem::exists(old_folder_for(program())));
  }

  veyla::testing::TempDir dir_;
};

// Success returns the new executable's path, and the replaced release stays in the old folder
// beside it.
TEST_F(InstallPackageTest, InstallsAndNamesTheNewExecutable) {
  const auto installed = install_package(release("2.0.0"), program());

  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, program() / "veyla");
  EXPECT_EQ(read_text(program() / "veyla"), "2.0.0");
  EXPECT_EQ(read_text(old_folder_for(program()) / "veyla"), "1.0.0");
}

// A leftover unpacked folder, here a program folder of version "half", is replaced by the new
// unpacking. After the swap no unpacked folder remains.
TEST_F(InstallPackageTest, ReplacesWhatAnInterruptedInstallationUnpacked) {
  make_program_folder(unpacked_folder_for(program()), "half");

  ASSERT_TRUE(install_package(release("2.0.0"), program()));

  EXPECT_EQ(read_text(program() / "veyla"), "2.0.0");
  EXPECT_FALSE(std::filesystem::exists(unpacked_folder_for(program())));
}

struct BadPackage {
  std::string label;
  std::vector<TestMember> members;
  std::string message;
};

class BadPackageTest : public InstallPackageTest,
                       public ::testing::WithParamInterface<BadPackage> {};

// Each bad package is rejected either while unpacking (escaping or reserved member names) or by
// the checks after it (no executable, no mark, a bad mark). Nothing appears outside the program
// folder, which the check on dir_/x covers for the escaping member.
TEST_P(BadPackageTest, LeavesTheInstalledProgramAlone) {
  const auto installed = install_package(testing::write_package(GetParam().members), program());

  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), HasSubstr(GetParam().message));
  expect_untouched();
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Install, BadPackageTest,
    ::testing::Values(
        BadPackage{
            "escaping_member",
            {{.name = "veyla", .data = "2.0.0", .mode = 0755}, {.name = "../x", .data = "x"}},
            "package member \"../x\" is refused"},
        BadPackage{
            "no_program", {{.name = "readme", .data = "2.0.0"}}, "holds no executable \"veyla\""},
        BadPackage{"program_not_executable",
                   {{.name = "veyla", .data = "2.0.0", .mode = 0644}},
                   "holds no executable \"veyla\""},
        BadPackage{"program_is_a_link",
                   {{.name = "real", .data = "2.0.0", .mode = 0755},
                    {.kind = TestMember::Kind::symlink, .name = "veyla", .data = "real"}},
                   "holds no executable \"veyla\""},
        BadPackage{"empty", {}, "holds no executable \"veyla\""},
        BadPackage{"no_mark",
                   {{.name = "veyla", .data = "2.0.0", .mode = 0755}},
                   "the package is not a program folder of Veyla's: it has no \".veyla-files\""},
        BadPackage{"a_mark_listing_a_name_outside",
                   {{.name = ".veyla-files", .data = "veyla program folder\nveyla\n/opt/x\n"},
                    {.name = "veyla", .data = "2.0.0", .mode = 0755}},
                   R"(the package is not a program folder of Veyla's: its ".veyla-files" lists )"
                   R"("/opt/x", which is not a plain name inside the folder)"},
        BadPackage{
            "a_member_named_as_the_unpacking_s_own_file",
            {{.name = "veyla", .data = "2.0.0", .mode = 0755},
             {.name = "./.veyla-partial", .data = "x"}},
            R"(package member "./.veyla-partial" is refused: the unpacking keeps that name)"},
        BadPackage{"more_than_its_mark_lists",
                   {{.name = ".veyla-files", .data = "veyla program folder\nveyla\n"},
                    {.name = "veyla", .data = "2.0.0", .mode = 0755},
                    {.name = "setup.sh", .data = "#!/bin/sh\n", .mode = 0755}},
                   "the package is not a program folder of Veyla's: it holds \"setup.sh\""}),
    [](const ::testing::TestParamInfo<BadPackage>& param) { return param.param.label; });

// The update moves the whole program folder aside, so it goes only into a folder that an
// installation of Veyla laid out and that holds nothing else.
struct RefusedFolder {
  std::string label;
  std::function<void(const std::filesystem::path& program)> make;
  std::string message;
};

class RefusedFolderTest : public InstallPackageTest,
                          public ::testing::WithParamInterface<RefusedFolder> {};

// The listing is taken after the case has altered the folder. Comparing it afterwards proves the
// refusal comes before anything is moved, created or deleted.
TEST_P(RefusedFolderTest, NothingIsMovedOrDeleted) {
  GetParam().make(program());
  const auto before = folder_listing();

  const auto installed = install_package(release("2.0.0"), program());

  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), HasSubstr(GetParam().message));
  EXPECT_EQ(folder_listing(), before);
  EXPECT_EQ(read_text(program() / "veyla"), "1.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Install, RefusedFolderTest,
    ::testing::Values(
        RefusedFolder{"a_shared_folder",
                      [](const auto& program) { std::ofstream(program / "ls") << "not ours"; },
                      "is not one of Veyla's own, so the update stays out of it: it holds \"ls\""},
        RefusedFolder{"the_build_tree",
                      [](const auto& program) {
                        // Removing the mark and adding a build file makes the folder look like a
                        // build tree; the expected message is the one for a missing mark.
                        std::filesystem::remove(program / kProgramMarkFileName);
                        std::ofstream(program / "CMakeFiles") << "build";
                      },
                      "is not one of Veyla's own, so the update stays out of it: it has no"},
        RefusedFolder{"a_mark_listing_the_root",
                      [](const auto& program) { testing::write_program_mark(program, {"/"}); },
                      R"(so the update stays out of it: its ".veyla-files" lists "/", which)"},
        RefusedFolder{"an_unpacked_folder_that_is_not_veylas",
                      [](const auto& program) {
                        // A stranger's folder at the unpacked path is not removed as a leftover.
                        // The installation is refused with a message that names it, and the folder
                        // keeps its file.
                        const auto stranger = unpacked_folder_for(program);
                        std::filesystem::create_directory(stranger);
                        std::ofstream(stranger / "notes.txt") << "mine";
                      },
                      "veyla.new is not Veyla's, so it is left alone"}),
    [](const ::testing::TestParamInfo<RefusedFolder>& param) { return param.param.label; });

}  // namespace
}  // namespace veyla::update
