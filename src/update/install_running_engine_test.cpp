// An engine still running from the program folder, with a file open there. The supervisor stops
// it before an installation, but one that outlives the stop (a hung engine, a stray copy) must
// not keep the update from working: on Linux a running program and open files hold inodes, not
// names, so the folders change names and the old one goes at the next start all the same.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fake_engine.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/install_package.hpp"
#include "update/program_folder.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_program_mark;

constexpr char kEngineFile[] = "kestrow/TolvarenKestrow.exe";
constexpr char kEngineLog[] = "kestrow/engine.log";

// A program folder of an app build: the program, the engine (`engine`'s file) and its log.
void make_app_build(const fs::path& folder, const std::string& version, const fs::path& engine) {
  testing::make_program_folder(folder, version);
  fs::create_directories(folder / "kestrow");
  fs::copy_file(engine, folder / kEngineFile);
  std::ofstream(folder / kEngineLog) << version << "\n";
  write_program_mark(folder, {kEngineFile, kEngineLog, "veyla"});
}

TEST(InstallWithRunningEngine, NeitherTheSwapNorTheNextStartsTidyWaitsForIt) {
  veyla::testing::TempDir dir;
  const auto program = dir.path() / "veyla";
  make_app_build(program, "1.0.0", veyla::testing::FakeEngine::program());
  const auto staged = dir.path() / "release";
  make_app_build(staged, "2.0.0", veyla::testing::FakeEngine::program());
  std::ofstream(staged / kEngineFile, std::ios::app) << "2.0.0";
  const auto package = testing::tar_folder(staged);

  veyla::testing::FakeEngine engine;
  engine.start(program / kEngineFile);  // its working folder is "kestrow"
  const auto pid = engine.starts().back()["pid"].get<pid_t>();
  std::ofstream open_log(program / kEngineLog, std::ios::app);

  const auto installed = install_package(package, program);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(program / kEngineFile), read_text(staged / kEngineFile));
  // The engine runs on from the old version's files, and its open file went along with them.
  const auto old_folder = old_folder_for(program);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), old_folder / kEngineFile);
  open_log << "written after the swap\n" << std::flush;
  EXPECT_EQ(read_text(old_folder / kEngineLog), "1.0.0\nwritten after the swap\n");
  EXPECT_EQ(read_text(program / kEngineLog), "2.0.0\n");

  const auto tidied = tidy_program_folder(program);
  ASSERT_TRUE(tidied) << tidied.error();
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_EQ(kill(pid, 0), 0) << "the engine ended with its folder";
}

}  // namespace
}  // namespace veyla::update
