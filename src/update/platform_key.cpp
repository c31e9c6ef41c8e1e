#include "update/platform_key.hpp"

#include <sys/utsname.h>

#include "common/ascii.hpp"

namespace veyla::update {

std::string running_platform_key() {
  utsname names{};
  // uname cannot fail with a valid buffer; the fields stay empty if it somehow does.
  uname(&names);
  return ascii_lower(names.sysname) + '-' + names.machine;
}

}  // namespace veyla::update
