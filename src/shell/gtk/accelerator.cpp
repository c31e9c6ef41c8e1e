/*
 * Parses accelerator text such as "CmdOrCtrl+Shift+H" into a GDK key value and a modifier mask.
 * parse_accelerator treats each part that ends in a "+" as a modifier, looked up without regard to
 * case in kModifiers, and passes what is left to key_value. key_value accepts one printable ASCII
 * character, a word from kNamedKeys, or F1 to F24. Every error comes back as text that quotes the
 * whole accelerator.
 */
#include "shell/gtk/accelerator.hpp"

#include <gdk/gdkkeysyms.h>

#include <charconv>
#include <utility>

namespace veyla::shell::gtk {

namespace {

// Folds only the ASCII letters A to Z; other bytes, including those of multibyte UTF-8 characters,
// pass through unchanged.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Several spellings share one mask, and "cmd" and "command" give Super while "cmdorctrl" gives
// Control.
constexpr std::pair<std::string_view, GdkModifierType> kModifiers[] = {
    {"cmdorctrl", GDK_CONTROL_MASK}, {"commandorcontrol", GDK_CONTROL_MASK},
    {"ctrl", GDK_CONTROL_MASK},      {"control", GDK_CONTROL_MASK},
    {"shift", GDK_SHIFT_MASK},       {"alt", GDK_MOD1_MASK},
    {"option", GDK_MOD1_MASK},       {"super", GDK_SUPER_MASK},
    {"meta", GDK_SUPER_MASK},        {"cmd", GDK_SUPER_MASK},
    {"command", GDK_SUPER_MASK},
};

// Keys that are written as words; single characters map through their Unicode value.
constexpr std::pair<std::string_view, guint> kNamedKeys[] = {
    {"plus", GDK_KEY_plus},        {"space", GDK_KEY_space},         {"tab", GDK_KEY_Tab},
    {"enter", GDK_KEY_Return},     {"return", GDK_KEY_Return},       {"escape", GDK_KEY_Escape},
    {"esc", GDK_KEY_Escape},       {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},
    {"insert", GDK_KEY_Insert},    {"home", GDK_KEY_Home},           {"end", GDK_KEY_End},
    {"pageup", GDK_KEY_Page_Up},   {"pagedown", GDK_KEY_Page_Down},  {"up", GDK_KEY_Up},
    {"down", GDK_KEY_Down},        {"left", GDK_KEY_Left},           {"right", GDK_KEY_Right},
    {"arrowup", GDK_KEY_Up},       {"arrowdown", GDK_KEY_Down},      {"arrowleft", GDK_KEY_Left},
    {"arrowright", GDK_KEY_Right},
};

// Checks single characters first, so "F" alone is the letter f, while "F4" reaches the
// function-key branch.
std::expected<guint, std::string> key_value(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    // Rejects control bytes and any byte from 0x7f up, so a two-byte UTF-8 "é" never gets here:
    // its size is 2 and it fails as an unknown word.
    if (c < 0x20 || c >= 0x7f) return std::unexpected("a key must be a printable character");
    // Letters are matched in lower case: Shift is a modifier of its own.
    return gdk_unicode_to_keyval(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Named keys match in any case: "PageDown", "pagedown" and "PAGEDOWN" all give
  // GDK_KEY_Page_Down.
  const std::string word = lower(name);
  for (const auto& [key_name, key] : kNamedKeys) {
    if (key_name == word) return key;
  }
  // "f12" parses 12 from the digits after the "f" and returns GDK_KEY_F1 + 11. "f1x" fails because
  // the parse stops before the end, "f0" and "f25" fail the range check, and a bare "f" has no
  // digits to parse.
  if (word.starts_with('f')) {
    unsigned number = 0;
    const char* end = word.data() + word.size();
    const auto read = std::from_chars(word.data() + 1, end, number);
    if (read.ec == std::errc() && read.ptr == end && number >= 1 && number <= 24) {
      // Depends on GDK's F1 to F24 key values being consecutive.
      return GDK_KEY_F1 + (number - 1);
    }
  }
  return std::unexpected("unknown key \"" + std::string(name) + "\"");
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  // Captures `text` by reference, so every error names the input exactly as it was given.
  const auto fail = [&](const std::string& why) {
    return std::unexpected("accelerator \"" + std::string(text) + "\": " + why);
  };
  Accelerator accelerator;
  std::string_view rest = text;
  for (;;) {
    // The key itself may be "+": only a "+" after the first character separates.
    const auto plus = rest.find('+', 1);
    // With no "+" after the first character, all that is left is the key. For "Ctrl++" the first
    // pass takes "Ctrl", leaving "+", in which no later "+" is found, so "+" is the key.
    if (plus == std::string_view::npos) break;
    const std::string modifier = lower(rest.substr(0, plus));
    bool known = false;
    // Does not stop at the first match; the mask is ORed in, so a repeated modifier such as
    // "Ctrl+Control+X" has no further effect.
    for (const auto& [name, mask] : kModifiers) {
      if (name == modifier) {
        accelerator.modifiers = GdkModifierType(accelerator.modifiers | mask);
        known = true;
      }
    }
    // Any unknown name before the last "+" fails the whole accelerator, as "Hyper" does in
    // "Ctrl+Hyper+R".
    if (!known) return fail("unknown modifier \"" + modifier + "\"");
    // Drops the modifier and its "+", so "Ctrl+Shift+H" leaves "Shift+H" and then "H".
    rest.remove_prefix(plus + 1);
  }
  // Reached by "" and by a trailing "+" after a modifier, as in "Ctrl+".
  if (rest.empty()) return fail("no key");
  auto key = key_value(rest);
  if (!key) return fail(key.error());
  accelerator.key = *key;
  return accelerator;
}

}  // namespace veyla::shell::gtk
