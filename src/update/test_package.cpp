/*
 * Builds packages and program folders for the update tests. write_package puts tar members of any
 * kind, including links, FIFOs and devices, straight into memory with libarchive, while tar_folder
 * runs the system tar over a real folder. write_program_mark and make_program_folder lay down
 * folders that carry the program mark, and release_package combines them into a package with a
 * nested engine file.
 */
#include "update/test_package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/child_process.hpp"
#include "update/program_mark.hpp"

namespace veyla::update::testing {

namespace {

// Deleters that let unique_ptr free libarchive's writer and entries on every path, including
// thrown errors.
struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Any status other than ARCHIVE_OK throws, including ARCHIVE_WARN, with libarchive's message.
void check(int status, archive* writer) {
  if (status != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer));
}

void describe(archive_entry* entry, const TestMember& member) {
  using Kind = TestMember::Kind;
  archive_entry_set_pathname(entry, member.name.c_str());
  // Sets only the permission bits; the kind of member is set by the switch below.
  archive_entry_set_perm(entry, member.mode);
  switch (member.kind) {
    case Kind::file:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
      break;
    case Kind::folder:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case Kind::symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, member.data.c_str());
      break;
    case Kind::hard_link:
      // A hard link is a regular-file entry whose `data` names its target; no contents are written
      // for it.
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, member.data.c_str());
      break;
    case Kind::fifo:
      archive_entry_set_filetype(entry, AE_IFIFO);
      break;
    case Kind::char_device:
      archive_entry_set_filetype(entry, AE_IFCHR);
      archive_entry_set_rdev(entry, makedev(1, 3));
      break;
  }
}

}  // namespace

std::vector<std::uint8_t> write_package(const std::vector<TestMember>& members, bool gzip) {
  std::unique_ptr<archive, WriterFree> writer(archive_write_new());
  check(archive_write_set_format_pax_restricted(writer.get()), writer.get());
  if (gzip) check(archive_write_add_filter_gzip(writer.get()), writer.get());
  // The whole package must fit in this fixed 1 MiB buffer; `used` receives the bytes written.
  std::vector<std::uint8_t> bytes(1 << 20);
  std::size_t used = 0;
  check(archive_write_open_memory(writer.get(), bytes.data(), bytes.size(), &used), writer.get());
  for (const auto& member : members) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    describe(entry.get(), member);
    check(archive_write_header(writer.get(), entry.get()), writer.get());
    // Only regular files carry contents; for links, `data` is the target name.
    if (member.kind == TestMember::Kind::file) {
      archive_write_data(writer.get(), member.data.data(), member.data.size());
    }
  }
  // Closing flushes the tar trailer and the gzip filter into the buffer, so `used` is final only
  // after this call.
  check(archive_write_close(writer.get()), writer.get());
  bytes.resize(used);
  return bytes;
}

std::vector<std::uint8_t> tar_folder(const std::filesystem::path& folder) {
  // The archive is written beside the folder, not inside it, so tar does not pack its own output.
  const auto package = folder.parent_path() / (folder.filename().string() + ".tar.gz");
  auto tar = platform::ChildProcess::spawn(
      VEYLA_TAR_TOOL, {"-C", folder.string(), "-czf", package.string(), "."}, folder.parent_path());
  if (!tar) throw std::runtime_error("cannot start tar: " + tar.error());
  const auto ended = (*tar)->wait();
  if (!ended || ended->code != 0) throw std::runtime_error("tar failed on " + folder.string());
  std::ifstream file(package, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void write_program_mark(const std::filesystem::path& folder,
                        const std::vector<std::string>& laid_down) {
  // Written beside the folder and moved in, so a folder killed while it is made never holds
  // half a mark.
  const auto written = folder.parent_path() / (folder.filename().string() + ".mark");
  {
    std::ofstream mark(written);
    mark << kProgramMarkHeading << "\n";
    for (const auto& path : laid_down) mark << path << "\n";
  }
  // The rename stays within one parent folder and replaces any existing mark in one step, which
  // release_package relies on when it rewrites the mark.
  std::filesystem::rename(written, folder / kProgramMarkFileName);
}

void make_program_folder(const std::filesystem::path& folder, const std::string& version) {
  std::filesystem::create_directories(folder);
  write_program_mark(folder, {"veyla"});
  // The file holds only the version text, which tests read back to tell versions apart.
  std::ofstream(folder / "veyla") << version;
  std::filesystem::permissions(folder / "veyla", std::filesystem::perms(0755));
}

std::vector<std::uint8_t> release_package(const std::filesystem::path& scratch,
                                          const std::string& version) {
  const auto staged = scratch / "staged";
  make_program_folder(staged, version);
  // Replaces the mark that make_program_folder wrote, so it also lists the engine file.
  write_program_mark(staged, {"kestrow/TolvarenKestrow.exe", "veyla"});
  std::filesystem::create_directory(staged / "kestrow");
  std::ofstream(staged / "kestrow" / "TolvarenKestrow.exe") << "engine " << version;
  auto package = tar_folder(staged);
  // Removes the staging folder and the archive that tar_folder left beside it, so `scratch` is as
  // it was.
  std::filesystem::remove_all(staged);
  std::filesystem::remove(scratch / "staged.tar.gz");
  return package;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace veyla::update::testing
