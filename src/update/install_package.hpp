#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace veyla::update {

// The program's executable inside its folder, as `cmake --install` lays the folder out.
inline constexpr std::string_view kProgramFileName = "veyla";

// Installs a package whose signature the caller has verified into a program folder of Veyla's
// own (see check_own_program_folder): unpacks it beside the folder, checks that it holds the
// program and the installation's mark, and swaps it in. Gives the path of the new executable to
// restart from. On failure the installed program is left as it was and nothing unpacked stays
// behind; a folder that isn't Veyla's is refused before anything moves.
std::expected<std::filesystem::path, std::string> install_package(
    std::span<const std::uint8_t> package, const std::filesystem::path& program_folder);

}  // namespace veyla::update
