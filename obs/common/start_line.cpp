/*
 * Writes one info line to the OBS Studio log, shaped like "[tolvaren-mix] 1.0 source:<fingerprint>
 * ready".
 */
#include "common/start_line.hpp"

#include <util/base.h>

namespace tolvaren {

namespace {
constexpr char kModuleVersion[] = "1.0";
}

void log_start_line(const char* module, const char* fingerprint, const char* result) {
  blog(LOG_INFO, "[%s] %s source:%s %s", module, kModuleVersion, fingerprint, result);
}

}  // namespace tolvaren
