#include "update/install_package.hpp"

#include <unistd.h>

#include "update/package_unpack.hpp"
#include "update/program_mark.hpp"

namespace veyla::update {

namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> check_program(const fs::path& folder) {
  const auto program = folder / kProgramFileName;
  std::error_code error;
  const auto status = fs::symlink_status(program, error);
  if (!fs::is_regular_file(status) || access(program.c_str(), X_OK) != 0) {
    return std::unexpected("the package holds no executable \"" + std::string(kProgramFileName) +
                           "\"");
  }
  return {};
}

// The package must leave a folder that the next update can replace in turn.
std::expected<void, std::string> check_package_folder(const fs::path& unpacked) {
  if (auto own = check_unpacked_program_folder(unpacked); !own) {
    return std::unexpected("the package is not a program folder of Veyla's: " + own.error());
  }
  return {};
}

// The unpacked folder is an unfinished installation from its first moment to the end of the
// checks, so whatever stops the installation on the way leaves a folder the next start tidies.
std::expected<void, std::string> unpack_and_check(std::span<const std::uint8_t> package,
                                                  const fs::path& unpacked,
                                                  const InstallSeams& seams) {
  const auto reached = [&seams](InstallMoment moment, std::string_view member = {}) {
    if (seams.reached) seams.reached(moment, member);
  };
  const UnpackSteps steps{
      .created =
          [&] {
            auto marked = mark_unfinished(unpacked);
            if (marked) reached(InstallMoment::unfinished_marked);
            return marked;
          },
      .member_unpacked =
          [&](std::string_view member) { reached(InstallMoment::member_unpacked, member); },
  };
  if (auto unpacked_ok = unpack_package(package, unpacked, {}, steps); !unpacked_ok) {
    return unpacked_ok;
  }
  if (auto checked = check_program(unpacked); !checked) return checked;
  if (auto checked = check_package_folder(unpacked); !checked) return checked;
  if (auto unmarked = unmark_unfinished(unpacked); !unmarked) return unmarked;
  reached(InstallMoment::package_checked);
  return {};
}

// While the program folder is missing, the unpacked version may be all there is of the new one:
// nothing is deleted until a start has put a program folder back.
void discard_unpacked(const fs::path& program_folder, const fs::path& unpacked) {
  std::error_code ignored;
  if (!fs::exists(fs::symlink_status(program_folder, ignored))) return;
  (void)remove_leftover(unpacked);
}

}  // namespace

std::expected<fs::path, std::string> install_package(std::span<const std::uint8_t> package,
                                                     const fs::path& program_folder,
                                                     const InstallSeams& seams) {
  auto lock = wait_for_program_folder_lock(program_folder);
  if (!lock) return std::unexpected(lock.error());
  // The whole folder moves aside: it must hold nothing but Veyla.
  if (auto own = check_own_program_folder(program_folder); !own) {
    return std::unexpected(
        "the program folder " + program_folder.string() +
        " is not one of Veyla's own, so the update stays out of it: " + own.error());
  }
  const auto unpacked = unpacked_folder_for(program_folder);
  // What an earlier installation that stopped midway unpacked.
  if (auto removed = remove_leftover(unpacked); !removed) return std::unexpected(removed.error());

  auto installed = unpack_and_check(package, unpacked, seams);
  if (installed) installed = swap_program_folder(program_folder, unpacked, seams.renames);
  if (!installed) {
    discard_unpacked(program_folder, unpacked);
    return std::unexpected(installed.error());
  }
  return program_folder / kProgramFileName;
}

}  // namespace veyla::update
