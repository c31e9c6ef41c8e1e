#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace veyla::testing {

// A desktop of the test's own: HOME and the XDG folders point into a temporary folder while the
// sandbox lives (the earlier values come back after). Programs and link-scheme handlers can be
// installed into it.
class DesktopSandbox {
 public:
  DesktopSandbox();
  ~DesktopSandbox();
  DesktopSandbox(const DesktopSandbox&) = delete;
  DesktopSandbox& operator=(const DesktopSandbox&) = delete;

  std::filesystem::path data_home() const;

  // A program (a shell script) at `path` that records its working folder and arguments, one per
  // line after their count, into its own record file when it runs.
  std::filesystem::path install_recording_program(const std::filesystem::path& path) const;
  // What the program at `path` recorded (working folder, argument count, arguments), waiting a
  // few seconds for it; nothing when it never ran.
  static std::optional<std::vector<std::string>> recorded_run(const std::filesystem::path& path);

  // Makes a desktop entry with this Exec line the default handler of "<scheme>:" links.
  void register_scheme_handler(const std::string& scheme, const std::string& exec_line) const;

 private:
  TempDir root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace veyla::testing
