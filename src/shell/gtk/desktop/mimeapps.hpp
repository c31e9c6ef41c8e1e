#pragma once

#include <string>
#include <string_view>

namespace veyla::shell::gtk {

// The text of a mimeapps.list in which `desktop_id` is the default application of `mime_type`
// (under [Default Applications]); every other line of `text` stays as it was.
std::string with_default_application(std::string_view text, std::string_view mime_type,
                                     std::string_view desktop_id);

}  // namespace veyla::shell::gtk
