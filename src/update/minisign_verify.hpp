#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "update/minisign_files.hpp"

namespace veyla::update::minisign {

// Checks that `signature_file`, the text of a .minisig file, was made over `package` by `key`:
// the key ids match, the signature verifies (prehashed or legacy), and so does the global
// signature over the signature and the trusted comment. Gives that trusted comment, which only
// now can be believed; the error says which check failed.
std::expected<std::string, std::string> verify(std::span<const std::uint8_t> package,
                                               std::string_view signature_file,
                                               const PublicKey& key);

}  // namespace veyla::update::minisign
