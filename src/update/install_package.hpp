#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "update/program_folder.hpp"

namespace veyla::update {

// The program's executable inside its folder, as `cmake --install` lays the folder out.
inline constexpr std::string_view kProgramFileName = "veyla";

// Moments an installation passes, in this order (a member's unpacking once per member).
enum class InstallMoment { unfinished_marked, member_unpacked, package_checked };

// Where tests reach into an installation: `reached` is called at each moment (with the member's
// name at member_unpacked), and the swap changes names with `renames`.
struct InstallSeams {
  std::function<void(InstallMoment, std::string_view member)> reached;
  FolderRenames renames = system_folder_renames();
};

// Installs a package whose signature the caller has verified into a program folder of Veyla's
// own (see check_own_program_folder): unpacks it beside the folder into an unfinished
// installation, checks that it holds the program and the installation's mark, and swaps it in.
// Holds the program folder's lock throughout. Gives the path of the new executable to restart
// from. On failure the installed program is left as it was and nothing unpacked stays behind
// (unless both renames of a swap and the way back failed: then nothing is deleted, and the next
// start from the old folder puts it back); a folder that isn't Veyla's is refused before
// anything moves.
std::expected<std::filesystem::path, std::string> install_package(
    std::span<const std::uint8_t> package, const std::filesystem::path& program_folder,
    const InstallSeams& seams = {});

}  // namespace veyla::update
