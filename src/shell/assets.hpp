#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::shell {

// The program's own pages, Brotli-compressed at build time, keyed by path with a leading "/".
struct AssetTable {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries;
  std::vector<std::string> global_hashes;  // content-security hashes
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;

  // The decompressed bytes of the asset at `path`, or nullopt when there is none (or it is
  // corrupt).
  std::optional<std::string> read(std::string_view path) const;
};

}  // namespace veyla::shell
