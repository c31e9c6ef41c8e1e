/*
 * Gives a test its own desktop. The constructor saves HOME and the XDG variables, points them at
 * folders inside a temporary directory and creates those folders; the destructor puts the saved
 * values back. Recording programs write each run into a file beside themselves, which recorded_run
 * reads. register_scheme_handler writes a desktop entry and a mimeapps.list line inside the
 * sandbox.
 */
#include "tests/support/desktop_sandbox.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "tests/support/wait_until.hpp"

namespace veyla::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {"HOME",          "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
                                      "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};

fs::path record_file(const fs::path& program) { return program.string() + ".record"; }

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

DesktopSandbox::DesktopSandbox() {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // An unset variable is saved as nullopt, so the destructor unsets it rather than setting it to
    // an empty string.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  const auto& root = root_.path();
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "system-data").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "system-config").c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  for (const char* folder : {"data", "config", "system-data", "system-config"}) {
    fs::create_directories(root / folder);
  }
}

DesktopSandbox::~DesktopSandbox() {
  for (const auto& [name, value] : saved_) {
    value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
}

fs::path DesktopSandbox::data_home() const { return root_.path() / "data"; }

fs::path DesktopSandbox::install_recording_program(const fs::path& path) const {
  // The script writes to a .part file and then renames it. recorded_run waits only for the final
  // name, so it never reads a half-written record.
  write_file(path, "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                       record_file(path).string() + ".part' && mv '" + record_file(path).string() +
                       ".part' '" + record_file(path).string() + "'\n");
  // Owner execute permission makes the script runnable.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return path;
}

std::optional<std::vector<std::string>> DesktopSandbox::recorded_run(const fs::path& path) {
  // Waits up to 5 s in real time, and gives nullopt when no record appears.
  if (!wait_until([&] { return fs::exists(record_file(path)); }, std::chrono::seconds(5))) {
    return std::nullopt;
  }
  std::ifstream in(record_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void DesktopSandbox::register_scheme_handler(const std::string& scheme,
                                             const std::string& exec_line) const {
  const std::string id = scheme + "-handler.desktop";
  write_file(data_home() / "applications" / id,
             "[Desktop Entry]\nType=Application\nName=" + scheme + "\nExec=" + exec_line +
                 "\nMimeType=x-scheme-handler/" + scheme + ";\n");
  const auto list = root_.path() / "config" / "mimeapps.list";
  if (!fs::exists(list)) write_file(list, "[Default Applications]\n");
  // Each call appends one line, so the header is written only when the file does not exist yet.
  std::ofstream(list, std::ios::app) << "x-scheme-handler/" << scheme << "=" << id << "\n";
}

}  // namespace veyla::testing
