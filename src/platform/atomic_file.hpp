#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veyla::platform {

// Replaces the file's whole content: the bytes go to a temporary file in the same folder, which
// is flushed to disk and then renamed over the file. A crash leaves the old content or the new,
// never a part; the temporary it leaves (".<name>.tmp-<pid>-<n>") goes at the file's next write,
// once no live writer can hold it.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

// Makes the names created, renamed and removed in the folder survive a power loss. Best effort:
// a folder that can't be opened is left as it is.
void sync_folder(const std::filesystem::path& folder);

}  // namespace veyla::platform
