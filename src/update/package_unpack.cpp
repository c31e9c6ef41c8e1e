/*
 * Unpacks a gzip tar from memory into a freshly created folder, reading with libarchive and
 * writing with POSIX *at calls. unpack_package creates and opens the destination, runs the
 * caller's created step, and hands the open folder descriptor to Unpacker. Unpacker reads headers
 * one by one, checks the gzip filter, the entry count and the name, and opens the member's parent
 * folder relative to the root without following links. It then makes a folder, file or link there.
 * Files are written to a fixed partial name at the root, flushed, and renamed into place without
 * replacement, so a reused name is refused. Byte and entry totals accumulate across members inside
 * the Unpacker.
 */
#include "update/package_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"
#include "update/package_member.hpp"

namespace veyla::update {

namespace {

// Unpacked files never carry set-id bits or write access for others; the owner can always read
// and replace them.
constexpr mode_t kFileModeMask = 0755;
// ORed in after masking, so owner read/write and read for group and others are always present. For
// example, 04777 masks to 0755 and stays 0755, while 0400 becomes 0644.
constexpr mode_t kFileModeFloor = 0644;
constexpr mode_t kFolderMode = 0755;

// Owns one file descriptor and closes it on destruction; -1 means none. Move assignment swaps, so
// the descriptor previously held here is closed when the moved-from object is destroyed, not at
// the assignment.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Lets unique_ptr release the libarchive reader with archive_read_free on every return path of
// unpack_package.
struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// A null error string is replaced by a fixed text, so the message always has a reason.
std::string read_failure(archive* reader) {
  const char* text = archive_error_string(reader);
  return std::string("the package cannot be read: ") + (text ? text : "unknown archive error");
}

std::string os_failure(std::string_view step, const std::filesystem::path& path, int error) {
  return "cannot " + std::string(step) + " " + path.string() + ": " +
         platform::os_error_text(error);
}

std::string refused(std::string_view member, std::string_view reason) {
  return "package member \"" + std::string(member) + "\" is refused: " + std::string(reason);
}

// Uses the reader without owning it. steps_ is a reference, so the UnpackSteps passed in must
// outlive the Unpacker; unpack_package ensures this by using the Unpacker only within its own
// call.
class Unpacker {
 public:
  Unpacker(archive* reader, Fd root, std::filesystem::path destination, const UnpackLimits& limits,
           const UnpackSteps& steps)
      : reader_(reader),
        root_(std::move(root)),
        destination_(std::move(destination)),
        limits_(limits),
        steps_(steps) {}

  // Statuses of ARCHIVE_WARN or better are accepted; anything below ends the unpacking with
  // libarchive's message. The entry count includes root and folder entries and is checked before
  // the member is touched, so with max_entries 2 the third header fails without creating anything.
  std::expected<void, std::string> unpack_all() {
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(reader_, &entry);
      if (status == ARCHIVE_EOF) return {};
      if (status < ARCHIVE_WARN) return std::unexpected(read_failure(reader_));
      if (!is_gzip()) return std::unexpected("the package is not gzip-compressed");
      if (++entries_ > limits_.max_entries) {
        return std::unexpected("the package holds more than " +
                               std::to_string(limits_.max_entries) + " members");
      }
      if (auto unpacked = unpack(entry); !unpacked) return unpacked;
    }
  }

 private:
  // Scans every filter libarchive reports for this reader, so gzip is accepted wherever it appears
  // in the chain.
  bool is_gzip() const {
    for (int index = 0; index < archive_filter_count(reader_); ++index) {
      if (archive_filter_code(reader_, index) == ARCHIVE_FILTER_GZIP) return true;
    }
    return false;
  }

  std::string member_failure(std::string_view step, std::string_view member, int error) const {
    return os_failure(step, destination_ / member, error);
  }

  // Order matters here. Nameless and hard-link entries are refused before parsing, and the root
  // entry "./" is skipped only when it is a folder. The partial name is reserved only at depth
  // one, because that is where write_file creates it.
  std::expected<void, std::string> unpack(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (name.empty()) return std::unexpected("the package holds a member without a name");
    if (archive_entry_hardlink(entry)) return std::unexpected(refused(name, "it is a hard link"));

    auto parts = member_parts(name);
    if (!parts) return std::unexpected(refused(name, parts.error()));
    const auto type = archive_entry_filetype(entry);
    if (parts->empty()) {
      if (type == AE_IFDIR) return {};  // the root itself
      return std::unexpected(refused(name, "it names the package's root"));
    }

    if (parts->size() == 1 && parts->front() == kPartialFileName) {
      return std::unexpected(refused(name, "the unpacking keeps that name for itself"));
    }

    auto parent = open_parent(name, *parts);
    if (!parent) return std::unexpected(parent.error());
    // depth is the number of parts minus one, that is, the folders between the root and the leaf.
    // link_stays_inside uses it as the most ".." a link may climb; for example, "a/up" has depth
    // 1.
    auto made = make_member(*parent, parts->back(), name, parts->size() - 1, entry);
    // The member_unpacked step runs only after a member succeeds.
    if (made && steps_.member_unpacked) steps_.member_unpacked(name);
    return made;
  }

  std::expected<void, std::string> make_member(const Fd& parent, const std::string& leaf,
                                               std::string_view name, std::size_t depth,
                                               archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        return make_folder(parent, leaf, name);
      case AE_IFREG:
        return write_file(parent, leaf, name, entry);
      case AE_IFLNK:
        return make_link(parent, leaf, name, depth, entry);
      default:
        return std::unexpected(refused(name, "it is a special file (device, FIFO or socket)"));
    }
  }

  // Walks down to the member's folder without following links, making folders that the archive
  // did not list.
  std::expected<Fd, std::string> open_parent(std::string_view member,
                                             const std::vector<std::string>& parts) const {
    // Works on a duplicate of the root descriptor, so replacing folder while walking down never
    // closes root_.
    Fd folder(dup(root_.get()));
    if (!folder) return std::unexpected(os_failure("open the folder", destination_, errno));
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
      const char* part = parts[index].c_str();
      // EEXIST is tolerated because earlier members may already have made this folder. Whether it
      // really is a folder is checked by the openat that follows.
      if (mkdirat(folder.get(), part, kFolderMode) != 0 && errno != EEXIST) {
        return std::unexpected(member_failure("create the folder", member, errno));
      }
      // O_NOFOLLOW makes a symlink in the path fail with ELOOP, and O_DIRECTORY makes a file fail
      // with ENOTDIR. This is how paths running through links or files made by earlier members are
      // refused.
      Fd next(openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        if (errno == ENOTDIR || errno == ELOOP) {
          return std::unexpected(refused(member, "its path passes through a file or a link"));
        }
        return std::unexpected(member_failure("open the folder", member, errno));
      }
      folder = std::move(next);
    }
    return folder;
  }

  std::expected<void, std::string> make_folder(const Fd& parent, const std::string& leaf,
                                               std::string_view member) const {
    // An existing folder is accepted, since open_parent may already have created it for an earlier
    // member. A non-folder in the way, checked without following links, means the name is used
    // twice.
    if (mkdirat(parent.get(), leaf.c_str(), kFolderMode) == 0) return {};
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST &&
        fstatat(parent.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
      return {};
    }
    if (error == EEXIST) return std::unexpected(refused(member, "it appears twice"));
    return std::unexpected(member_failure("create the folder", member, error));
  }

  std::expected<void, std::string> write_file(const Fd& parent, const std::string& leaf,
                                              std::string_view member, archive_entry* entry) {
    // The header size is checked up front when it is set, and copy_data checks again for each
    // block. A missing or understated size therefore still cannot pass the limit.
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > room_left()) {
      return std::unexpected(too_large());
    }
    const mode_t mode = (archive_entry_perm(entry) & kFileModeMask) | kFileModeFloor;
    const std::string partial(kPartialFileName);
    // O_EXCL with O_NOFOLLOW means any existing entry under the partial name, file or link, makes
    // creation fail instead of being reused or followed.
    Fd file(openat(root_.get(), partial.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) return std::unexpected(member_failure("create", member, errno));
    auto written = write_whole(file, member);
    // RENAME_NOREPLACE makes the move fail with EEXIST when the leaf already exists. That turns a
    // repeated name into a refusal instead of an overwrite; renameat2 is Linux-specific.
    if (written && renameat2(root_.get(), partial.c_str(), parent.get(), leaf.c_str(),
                             RENAME_NOREPLACE) != 0) {
      written = std::unexpected(errno == EEXIST ? refused(member, "it appears twice")
                                                : member_failure("create", member, errno));
    }
    // After any failure following creation, the partial file is removed so the next file can again
    // be created with O_EXCL.
    if (!written) unlinkat(root_.get(), partial.c_str(), 0);
    return written;
  }

  // The folder swap that follows must not expose files whose content is still in flight.
  std::expected<void, std::string> write_whole(const Fd& file, std::string_view member) {
    if (auto copied = copy_data(file, member); !copied) return copied;
    if (fsync(file.get()) != 0) return std::unexpected(member_failure("flush", member, errno));
    return {};
  }

  std::expected<void, std::string> copy_data(const Fd& file, std::string_view member) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      // Each block carries its own offset, and write_at writes there with pwrite, so blocks that
      // skip ahead leave holes instead of being packed together.
      const int status = archive_read_data_block(reader_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) return {};
      if (status < ARCHIVE_WARN) return std::unexpected(read_failure(reader_));
      // written_ is the running total over all files in the package, not per file. With a 4096
      // limit, the block that would take the total past 4096 fails.
      if (size > room_left()) return std::unexpected(too_large());
      written_ += size;
      if (auto stored = write_at(file, block, size, offset, member); !stored) return stored;
    }
  }

  std::expected<void, std::string> write_at(const Fd& file, const void* block, std::size_t size,
                                            la_int64_t offset, std::string_view member) const {
    const auto* bytes = static_cast<const char*>(block);
    // pwrite may write fewer bytes than asked. The loop advances the pointer and offset by what
    // was written, and retries on EINTR.
    while (size > 0) {
      const ssize_t done = pwrite(file.get(), bytes, size, offset);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return std::unexpected(member_failure("write", member, errno));
      bytes += done;
      offset += done;
      size -= static_cast<std::size_t>(done);
    }
    return {};
  }

  std::expected<void, std::string> make_link(const Fd& parent, const std::string& leaf,
                                             std::string_view member, std::size_t depth,
                                             archive_entry* entry) const {
    const char* target = archive_entry_symlink(entry);
    // A null target is refused along with targets that climb out. depth is counted from the root,
    // so a link at "a/up" may climb at most one level.
    if (!target || !link_stays_inside(depth, target)) {
      return std::unexpected(refused(member, "it is a link pointing outside the package"));
    }
    if (symlinkat(target, parent.get(), leaf.c_str()) == 0) return {};
    // symlinkat does not replace, so any existing entry of that name (file, folder or link) counts
    // as a duplicate.
    if (errno == EEXIST) return std::unexpected(refused(member, "it appears twice"));
    return std::unexpected(member_failure("create the link", member, errno));
  }

  // Cannot underflow, since written_ only grows by sizes already checked against room_left.
  std::uint64_t room_left() const { return limits_.max_total_bytes - written_; }

  std::string too_large() const {
    return "the package unpacks to more than " + std::to_string(limits_.max_total_bytes) + " bytes";
  }

  archive* reader_;
  Fd root_;
  std::filesystem::path destination_;
  UnpackLimits limits_;
  const UnpackSteps& steps_;
  std::size_t entries_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits,
                                                const UnpackSteps& steps) {
  // mkdir failing with EEXIST is what makes an existing destination an error; nothing inside it is
  // touched.
  if (mkdir(destination.c_str(), kFolderMode) != 0) {
    return std::unexpected(os_failure("create the folder", destination, errno));
  }
  if (steps.created) {
    if (auto taken = steps.created(); !taken) return taken;
  }
  // Opened with O_NOFOLLOW after the created step, so every later path is resolved relative to
  // this descriptor rather than by name.
  Fd root(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return std::unexpected(os_failure("open the folder", destination, errno));

  ArchiveReader reader(archive_read_new());
  if (!reader) return std::unexpected("cannot start reading the package: out of memory");
  // Only gzip and tar are enabled, yet uncompressed input is still read, which is why unpack_all
  // also checks the filter list.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(read_failure(reader.get()));
  }
  Unpacker unpacker(reader.get(), std::move(root), destination, limits, steps);
  return unpacker.unpack_all();
}

}  // namespace veyla::update
