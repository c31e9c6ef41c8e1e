#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "update/install_package.hpp"
#include "update/program_folder.hpp"
#include "update/program_mark.hpp"
#include "update/test_package.hpp"

// Installations stopped by a kill, met by a second start, or whose renames fail: afterwards a
// program starts from the program folder (or from the old folder, which puts it back), the next
// start tidies, and the next installation ends with the new release.
namespace veyla::update {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::make_program_folder;
using testing::read_text;

class InterruptedInstallTest : public ::testing::Test {
 protected:
  InterruptedInstallTest() { make_program_folder(program(), "1.0.0"); }

  fs::path program() const { return dir_.path() / "veyla"; }
  fs::path old_folder() const { return old_folder_for(program()); }
  fs::path unpacked() const { return unpacked_folder_for(program()); }

  std::string version_in(const fs::path& folder) const {
    return fs::exists(folder) ? read_text(folder / "veyla") : "";
  }

  // What the next start does: it runs from the program folder, or from the old folder when the
  // program folder is missing; it must find a program that runs, and leave nothing beside it.
  void start_next() const {
    const auto running = fs::exists(program()) ? program() : old_folder();
    struct stat program_file {};
    ASSERT_EQ(stat((running / "veyla").c_str(), &program_file), 0) << running;
    EXPECT_NE(program_file.st_mode & S_IXUSR, 0u);
    const auto restored = put_program_folder_back(running);
    ASSERT_TRUE(restored) << restored.error();
    const auto tidied = tidy_program_folder(program());
    ASSERT_TRUE(tidied) << tidied.error();
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      beside.insert(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::set<std::string>{"veyla"});
  }

  void expect_the_next_installation_ends_with(const std::vector<std::uint8_t>& package,
                                              const std::string& version) const {
    const auto installed = install_package(package, program());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(version_in(program()), version);
  }

  veyla::testing::TempDir dir_;
};

[[noreturn]] void kill_self() {
  raise(SIGKILL);
  _exit(1);
}

// Where a case kills the installing process.
struct KillCase {
  std::string label;
  std::function<InstallSeams()> seams;
  std::string starts;      // the version a start finds after the kill
  bool mark_last = false;  // the package holds its mark after the files it lists
};

std::vector<std::uint8_t> package_with_the_mark_last(const std::string& version) {
  return testing::write_package({
      {.name = "veyla", .data = version, .mode = 0755},
      {.name = "kestrow/TolvarenKestrow.exe", .data = "engine " + version},
      {.name = std::string(kProgramMarkFileName),
       .data = std::string(kProgramMarkHeading) + "\nkestrow/TolvarenKestrow.exe\nveyla\n"},
  });
}

InstallSeams kill_at(InstallMoment moment, int times_reached = 1) {
  return {
      .reached = [moment, times_reached, count = 0](InstallMoment now, std::string_view) mutable {
        if (now == moment && ++count == times_reached) kill_self();
      }};
}

InstallSeams kill_once_unpacked(std::string_view member_suffix) {
  return {
      .reached = [suffix = std::string(member_suffix)](InstallMoment now, std::string_view member) {
        if (now == InstallMoment::member_unpacked && member.ends_with(suffix)) kill_self();
      }};
}

// Renames by the system, but for a kill before the rename numbered `kill_before` (1 is the
// first); `exchange_error` other than 0 makes the swap fall back to two renames.
InstallSeams kill_at_rename(int exchange_error, int kill_before) {
  InstallSeams seams;
  seams.renames.exchange = [exchange_error](const fs::path& first, const fs::path& second) {
    if (exchange_error != 0) return exchange_error;
    return system_folder_renames().exchange(first, second);
  };
  seams.renames.rename = [kill_before, count = 0](const fs::path& from,
                                                  const fs::path& to) mutable {
    if (++count == kill_before) kill_self();
    return system_folder_renames().rename(from, to);
  };
  return seams;
}

class KilledInstallTest : public InterruptedInstallTest,
                          public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledInstallTest, LeavesAProgramThatStartsAndTheNextInstallationEnds) {
  const auto package = GetParam().mark_last ? package_with_the_mark_last("2.0.0")
                                            : testing::release_package(dir_.path(), "2.0.0");
  const pid_t installer = fork();
  ASSERT_GE(installer, 0);
  if (installer == 0) {
    (void)install_package(package, program(), GetParam().seams());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(installer, &status, 0), installer);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the installation was not stopped where the case says";

  const auto running = fs::exists(program()) ? program() : old_folder();
  EXPECT_EQ(version_in(running), GetParam().starts);
  start_next();
  EXPECT_EQ(version_in(program()), GetParam().starts);
  expect_the_next_installation_ends_with(package, "2.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Install, KilledInstallTest,
    ::testing::Values(KillCase{"once_the_unpacked_folder_is_marked",
                               [] { return kill_at(InstallMoment::unfinished_marked); }, "1.0.0"},
                      KillCase{"at_the_first_member",
                               [] { return kill_at(InstallMoment::member_unpacked); }, "1.0.0"},
                      KillCase{"at_the_third_member",
                               [] { return kill_at(InstallMoment::member_unpacked, 3); }, "1.0.0"},
                      KillCase{"at_the_first_member_of_a_package_with_its_mark_last",
                               [] { return kill_at(InstallMoment::member_unpacked); }, "1.0.0",
                               true},
                      KillCase{"once_the_package_s_mark_is_unpacked",
                               [] { return kill_once_unpacked(kProgramMarkFileName); }, "1.0.0"},
                      KillCase{"before_the_exchange",
                               [] { return kill_at(InstallMoment::package_checked); }, "1.0.0"},
                      KillCase{"after_the_exchange", [] { return kill_at_rename(0, 1); }, "2.0.0"},
                      KillCase{"before_the_first_rename_of_the_fallback",
                               [] { return kill_at_rename(EINVAL, 1); }, "1.0.0"},
                      KillCase{"between_the_renames_of_the_fallback",
                               [] { return kill_at_rename(EINVAL, 2); }, "1.0.0"}),
    [](const ::testing::TestParamInfo<KillCase>& param) { return param.param.label; });

// A child installs release after release while the parent kills it at a random moment.
TEST_F(InterruptedInstallTest, AnInstallationKilledAtAnyMomentLeavesAProgramThatStarts) {
  const std::vector<std::vector<std::uint8_t>> packages{
      testing::release_package(dir_.path(), "2.0.0"),
      testing::release_package(dir_.path(), "3.0.0")};
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> delay_us(0, 5000);
  for (int trial = 0; trial < 100; ++trial) {
    const pid_t installer = fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
      for (std::size_t release = 0;; ++release) {
        if (!install_package(packages[release % packages.size()], program())) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(installer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(installer, &status, 0), installer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the installation failed at trial " << trial;
    start_next();
    ASSERT_FALSE(HasFailure()) << "trial " << trial;
  }
  expect_the_next_installation_ends_with(packages[1], "3.0.0");
}

// A launcher click or a deep link while the running instance unpacks: the second start's work
// (and a tidy, should one run) leaves the installation alone, which then ends as it would have.
TEST_F(InterruptedInstallTest, ASecondStartDuringTheUnpackingLeavesTheInstallationAlone) {
  const auto package = testing::release_package(dir_.path(), "2.0.0");
  std::promise<void> unpacking;
  std::promise<void> go_on;
  const InstallSeams seams{.reached = [&, held = false, resume = go_on.get_future().share()](
                                          InstallMoment moment, std::string_view) mutable {
    if (moment != InstallMoment::member_unpacked || held) return;
    held = true;
    unpacking.set_value();
    resume.wait();
  }};
  auto installing =
      std::async(std::launch::async, [&] { return install_package(package, program(), seams); });
  unpacking.get_future().wait();

  EXPECT_TRUE(put_program_folder_back(program()));
  EXPECT_TRUE(tidy_program_folder(program()));
  EXPECT_TRUE(is_unfinished_installation(unpacked()));
  go_on.set_value();

  const auto installed = installing.get();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(version_in(program()), "2.0.0");
  EXPECT_EQ(read_text(program() / "kestrow" / "TolvarenKestrow.exe"), "engine 2.0.0");
}

// Where the file system can't exchange names, the swap's renames fail as a case says.
struct FailedRenames {
  std::string label;
  std::vector<int> failing;  // which renames fail (1 is the first)
  std::string error;
  std::string program, old, unpacked;  // the versions left, "" for none
};

class FailedRenamesTest : public InterruptedInstallTest,
                          public ::testing::WithParamInterface<FailedRenames> {};

TEST_P(FailedRenamesTest, KeepAVersionAtTheProgramFolderOrWhereTheNextStartFindsIt) {
  const auto package = testing::release_package(dir_.path(), "2.0.0");
  InstallSeams seams;
  seams.renames.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
  seams.renames.rename = [count = 0](const fs::path& from, const fs::path& to) mutable {
    if (std::ranges::count(GetParam().failing, ++count) > 0) return EIO;
    return system_folder_renames().rename(from, to);
  };

  const auto installed = install_package(package, program(), seams);

  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), HasSubstr(GetParam().error));
  EXPECT_EQ(version_in(program()), GetParam().program);
  EXPECT_EQ(version_in(old_folder()), GetParam().old);
  EXPECT_EQ(version_in(unpacked()), GetParam().unpacked);
  start_next();
  EXPECT_EQ(version_in(program()), "1.0.0");
  expect_the_next_installation_ends_with(package, "2.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Install, FailedRenamesTest,
    ::testing::Values(
        FailedRenames{"the_first", {1}, "/veyla to ", "1.0.0", "", ""},
        FailedRenames{"the_second_which_is_rolled_back", {2}, "/veyla.new to ", "1.0.0", "", ""},
        // Nothing is deleted while the program folder is missing.
        FailedRenames{"the_second_and_the_way_back",
                      {2, 3},
                      "putting the program back failed too",
                      "",
                      "1.0.0",
                      "2.0.0"}),
    [](const ::testing::TestParamInfo<FailedRenames>& param) { return param.param.label; });

}  // namespace
}  // namespace veyla::update
