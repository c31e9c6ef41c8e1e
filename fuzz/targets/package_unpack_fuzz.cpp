// Packages come from the network (signed, but the unpacker must not rely on that): unpacking any
// of them must never crash, and nothing may land outside the folder it unpacks into: no escaping
// name, no link pointing out, no hard link, no special file. Inputs that are not gzip are
// compressed first, so the fuzzer works on the tar itself.
#include <sys/stat.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "update/package_unpack.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> input) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    __builtin_trap();
  }
  std::vector<std::uint8_t> output(deflateBound(&stream, input.size()) + 32);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

bool is_inside(const fs::path& path, const fs::path& root) {
  const auto relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

void check_unpacked(const fs::path& root) {
  std::error_code error;
  for (fs::recursive_directory_iterator walk(root, error), end; !error && walk != end;
       walk.increment(error)) {
    struct stat status {};
    if (lstat(walk->path().c_str(), &status) != 0) __builtin_trap();
    if (S_ISREG(status.st_mode) && status.st_nlink != 1) __builtin_trap();
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode)) {
      __builtin_trap();
    }
    if (!S_ISLNK(status.st_mode) && (status.st_mode & (S_ISUID | S_ISGID | S_IWOTH))) {
      __builtin_trap();
    }
    std::error_code unresolved;
    const auto target = fs::weakly_canonical(walk->path(), unresolved);
    if (!unresolved && target != root && !is_inside(target, root)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> compressed;
  if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) {
    compressed = gzip(input);
    input = compressed;
  }

  std::string pattern = (fs::temp_directory_path() / "veyla-unpack-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) __builtin_trap();
  const fs::path parent = fs::canonical(pattern);
  const fs::path destination = parent / "unpacked";

  (void)veyla::update::unpack_package(input, destination,
                                      {.max_total_bytes = 1 << 20, .max_entries = 256});

  check_unpacked(destination);
  for (const auto& entry : fs::directory_iterator(parent)) {
    if (entry.path() != destination) __builtin_trap();
  }
  fs::remove_all(parent);
  return 0;
}
