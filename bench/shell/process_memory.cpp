/*
 * Sums the resident memory of this process and of the WebKit web processes started by any of its
 * threads, all read from /proc text files. The totals are returned as JSON. An unreadable file
 * adds nothing rather than failing.
 */
#include "process_memory.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veyla::bench {

namespace {

namespace fs = std::filesystem;

struct Resident {
  long now_kib = 0;
  long peak_kib = 0;
};

// Takes the numbers on the VmRSS and VmHWM lines of the status file. A missing file or line leaves
// that value at 0.
Resident resident(const fs::path& process) {
  Resident found;
  std::ifstream status(process / "status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    long kib = 0;
    fields >> name >> kib;
    if (name == "VmRSS:") found.now_kib = kib;
    if (name == "VmHWM:") found.peak_kib = kib;
  }
  return found;
}

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A child is listed under the thread that started it: every thread of this process is looked at.
std::vector<fs::path> web_processes() {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& thread : fs::directory_iterator("/proc/self/task", error)) {
    std::istringstream children(first_line(thread.path() / "children"));
    // The children file lists process ids separated by spaces. Reading stops at the end of the
    // line.
    for (long pid = 0; children >> pid;) {
      const fs::path child = fs::path("/proc") / std::to_string(pid);
      // A comm name holds at most 15 characters, so the web process is matched by this truncated
      // prefix.
      if (first_line(child / "comm").starts_with("WebKitWebProces")) found.push_back(child);
    }
  }
  return found;
}

nlohmann::json as_json(const Resident& memory) {
  return {{"now_kib", memory.now_kib}, {"peak_kib", memory.peak_kib}};
}

}  // namespace

nlohmann::json process_memory() {
  Resident web;
  // The peak is the sum of each process's own peak. It is not the highest combined total those
  // processes ever reached together.
  for (const auto& process : web_processes()) {
    const auto one = resident(process);
    web.now_kib += one.now_kib;
    web.peak_kib += one.peak_kib;
  }
  return {{"program", as_json(resident("/proc/self"))}, {"web_process", as_json(web)}};
}

}  // namespace veyla::bench
