#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veyla::update::testing {

// One member of a package that a test writes, any kind a tar can hold.
struct TestMember {
  enum class Kind { file, folder, symlink, hard_link, fifo, char_device };
  Kind kind = Kind::file;
  std::string name;
  std::string data;  // a file's content, or the target of a link
  unsigned mode = 0644;
};

// A gzip-compressed tar of the members, written with libarchive (plain tar when `gzip` is false).
std::vector<std::uint8_t> write_package(const std::vector<TestMember>& members, bool gzip = true);

// A .tar.gz of a folder's content, made by the tar command the way a release is packed.
std::vector<std::uint8_t> tar_folder(const std::filesystem::path& folder);

// Marks `folder` as an installation of Veyla's that laid down `laid_down`.
void write_program_mark(const std::filesystem::path& folder,
                        const std::vector<std::string>& laid_down);

// A folder of Veyla's own holding a program file "veyla" whose content is `version`.
void make_program_folder(const std::filesystem::path& folder, const std::string& version);

// The package of a release of `version`, packed by tar: the program, and the engine beside it in
// a folder of its own. Made in a scratch folder below `scratch`, which it removes again.
std::vector<std::uint8_t> release_package(const std::filesystem::path& scratch,
                                          const std::string& version);

std::string read_text(const std::filesystem::path& path);

}  // namespace veyla::update::testing
