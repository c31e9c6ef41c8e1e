#include "common/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace veyla::log {

namespace {

std::mutex sink_mutex;
Sink current_sink;  // guarded by sink_mutex

void write_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report it
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void line(std::string_view area, std::string_view message) {
  std::string text;
  if (!area.empty()) {
    text.append("[").append(area).append("] ");
  }
  // A line break inside the message would split the entry, so it becomes a space.
  for (const char c : message) text += (c == '\n' || c == '\r') ? ' ' : c;

  std::lock_guard lock(sink_mutex);
  if (current_sink) {
    current_sink(text);
    return;
  }
  text += '\n';
  write_to_stderr(text);
}

void set_sink(Sink new_sink) {
  std::lock_guard lock(sink_mutex);
  current_sink = std::move(new_sink);
}

}  // namespace veyla::log
