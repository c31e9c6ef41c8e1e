/*
 * Checks parse_accelerator against the program's menu accelerators and their alternative
 * spellings, comparing the key and mask of each. A second test feeds text that names no valid key
 * or modifier and expects an error that quotes the input.
 */
#include "shell/gtk/accelerator.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace veyla::shell::gtk {
namespace {

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;

// One row of the parameterised table: the text to parse and the Accelerator it must give.
struct AcceleratorCase {
  const char* text;
  guint key;
  GdkModifierType modifiers;
};

class AcceleratorParse : public ::testing::TestWithParam<AcceleratorCase> {};

// The assertion prints the parse error, so a failing row shows why it was refused before the
// comparison runs.
TEST_P(AcceleratorParse, GivesTheKeyAndModifiers) {
  const auto& [text, key, modifiers] = GetParam();
  auto parsed = parse_accelerator(text);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, (Accelerator{key, modifiers})) << text;
}

// The program's menu accelerators, and the spellings that mean the same.
INSTANTIATE_TEST_SUITE_P(
    Accelerators, AcceleratorParse,
    ::testing::Values(
        AcceleratorCase{"CmdOrCtrl+R", GDK_KEY_r, kCtrl},
        AcceleratorCase{"Ctrl+,", GDK_KEY_comma, kCtrl},
        AcceleratorCase{"Ctrl+W", GDK_KEY_w, kCtrl},
        AcceleratorCase{"CmdOrCtrl+[", GDK_KEY_bracketleft, kCtrl},
        AcceleratorCase{"CmdOrCtrl+Shift+H", GDK_KEY_h, GdkModifierType(kCtrl | kShift)},
        AcceleratorCase{"CmdOrCtrl+1", GDK_KEY_1, kCtrl},
        AcceleratorCase{"commandorcontrol+shift+u", GDK_KEY_u, GdkModifierType(kCtrl | kShift)},
        AcceleratorCase{"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
        AcceleratorCase{"F12", GDK_KEY_F12, GdkModifierType(0)},
        AcceleratorCase{"Ctrl++", GDK_KEY_plus, kCtrl},
        AcceleratorCase{"Ctrl+Plus", GDK_KEY_plus, kCtrl},
        AcceleratorCase{"Super+Escape", GDK_KEY_Escape, GDK_SUPER_MASK},
        AcceleratorCase{"Ctrl+PageDown", GDK_KEY_Page_Down, kCtrl}));

// Covers each rejection path: no key, a trailing "+", an unknown modifier, an unknown word, F
// numbers out of range or with trailing text, and a non-ASCII key.
TEST(AcceleratorParse, RefusesWhatNamesNoKey) {
  for (const char* text :
       {"", "Ctrl+", "Ctrl+Hyper+R", "Ctrl+Banana", "F0", "F25", "F1x", "Ctrl+é"}) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    // Each error message must contain the text it refused.
    EXPECT_NE(parsed.error().find(text), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace veyla::shell::gtk
