#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veyla::shell::gtk::testing {

// Makes a script of the test's own the desktop's handler of http, https and mailto links in the
// temporary home, so that links handed to the system land in a file instead of a browser.
class LinkCatcher {
 public:
  LinkCatcher();

  std::vector<std::string> opened() const;  // in the order the handler got them
  // Waits until the links handed over are exactly these.
  bool opened_exactly(const std::vector<std::string>& links) const;

 private:
  std::filesystem::path file_;
};

}  // namespace veyla::shell::gtk::testing
