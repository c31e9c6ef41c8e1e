#include "update/install_package.hpp"

#include <unistd.h>

#include "update/package_unpack.hpp"
#include "update/program_folder.hpp"
#include "update/program_mark.hpp"

namespace veyla::update {

namespace {

std::expected<void, std::string> check_program(const std::filesystem::path& folder) {
  const auto program = folder / kProgramFileName;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(program, error);
  if (!std::filesystem::is_regular_file(status) || access(program.c_str(), X_OK) != 0) {
    return std::unexpected("the package holds no executable \"" + std::string(kProgramFileName) +
                           "\"");
  }
  return {};
}

// The package must leave a folder that the next update can replace in turn.
std::expected<void, std::string> check_package_folder(const std::filesystem::path& unpacked) {
  if (auto own = check_own_program_folder(unpacked); !own) {
    return std::unexpected("the package is not a program folder of Veyla's: " + own.error());
  }
  return {};
}

std::expected<void, std::string> unpack_and_swap(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& program_folder,
                                                 const std::filesystem::path& unpacked) {
  if (auto unpacked_ok = unpack_package(package, unpacked); !unpacked_ok) return unpacked_ok;
  if (auto checked = check_program(unpacked); !checked) return checked;
  if (auto checked = check_package_folder(unpacked); !checked) return checked;
  return swap_program_folder(program_folder, unpacked);
}

}  // namespace

std::expected<std::filesystem::path, std::string> install_package(
    std::span<const std::uint8_t> package, const std::filesystem::path& program_folder) {
  // The whole folder moves aside: it must hold nothing but Veyla.
  if (auto own = check_own_program_folder(program_folder); !own) {
    return std::unexpected(
        "the program folder " + program_folder.string() +
        " is not one of Veyla's own, so the update stays out of it: " + own.error());
  }
  const auto unpacked = unpacked_folder_for(program_folder);
  // What an earlier installation that stopped midway unpacked.
  if (auto removed = remove_leftover(unpacked); !removed) return std::unexpected(removed.error());

  auto installed = unpack_and_swap(package, program_folder, unpacked);
  if (!installed) {
    (void)remove_folder(unpacked);
    return std::unexpected(installed.error());
  }
  return program_folder / kProgramFileName;
}

}  // namespace veyla::update
