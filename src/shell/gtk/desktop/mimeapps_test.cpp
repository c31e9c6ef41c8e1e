/*
 * Table test of with_default_application for one MIME type and desktop id. It covers empty text,
 * other groups only, insertion after the group's last entry and an empty group. It also covers
 * in-place replacement with blanks around '=', a key that only shares a prefix, and text without a
 * final line feed.
 */
#include "shell/gtk/desktop/mimeapps.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyla::shell::gtk {
namespace {

TEST(WithDefaultApplicationTest, SetsTheDefaultAndKeepsEveryOtherLine) {
  // Each expected text also shows that comments, other groups and blank lines pass through
  // unchanged and that the output always ends in a line feed.
  const struct {
    std::string name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no file yet", "", "[Default Applications]\nx-scheme-handler/tv=veyla.desktop\n"},
      {"other groups only", "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/tv=veyla.desktop\n"},
      {"after the group's last entry",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\n"
       "x-scheme-handler/tv=other.desktop;\n",
       "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tv=veyla.desktop\n\n"
       "[Added Associations]\nx-scheme-handler/tv=other.desktop;\n"},
      {"an empty group", "[Default Applications]\n",
       "[Default Applications]\nx-scheme-handler/tv=veyla.desktop\n"},
      {"replaces an earlier default in place",
       "[Default Applications]\nx-scheme-handler/tv = old.desktop\ntext/html=firefox.desktop\n",
       "[Default Applications]\nx-scheme-handler/tv=veyla.desktop\ntext/html=firefox.desktop\n"},
      {"a key that only begins like ours",
       "[Default Applications]\nx-scheme-handler/tvx=other.desktop\n",
       "[Default Applications]\nx-scheme-handler/tvx=other.desktop\n"
       "x-scheme-handler/tv=veyla.desktop\n"},
      {"no line feed at the end", "[Default Applications]\ntext/html=firefox.desktop",
       "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tv=veyla.desktop\n"},
  };
  for (const auto& c : cases) {
    // The case name in the failure message tells which row failed.
    EXPECT_EQ(with_default_application(c.before, "x-scheme-handler/tv", "veyla.desktop"), c.after)
        << c.name;
  }
}

}  // namespace
}  // namespace veyla::shell::gtk
