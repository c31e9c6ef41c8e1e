#pragma once

#include <nlohmann/json.hpp>

namespace veyla::bench {

// Resident memory now and at its peak (KiB) of this process and of the WebKit web processes it
// started, read from /proc: {"program": {"now_kib", "peak_kib"}, "web_process": {...}}. Both
// programs of the page-call benchmark answer the page's "bench_memory" call with it.
nlohmann::json process_memory();

}  // namespace veyla::bench
