#pragma once

#include <optional>
#include <string>

#include "platform/key_file.hpp"

namespace veyla::platform {

// The program word of a desktop entry that starts an application: the first word of its Exec
// line once the key file's escapes, the Exec quoting and the "%%" of field codes are undone.
// Nothing when the entry is hidden, is not an application, or has no well-formed Exec line.
std::optional<std::string> application_program_word(const KeyFile& entry);

}  // namespace veyla::platform
