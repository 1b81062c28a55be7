// Accelerator texts as the page registers them become the X11 key and modifier mask to grab;
// malformed ones are refused with a reason.

#include "shell/gtk/accelerator.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace shell::gtk {
namespace {

TEST(Accelerator, ParsesModifiersAndKeys) {
  struct Case {
    const char* text;
    KeyCombination expected;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+I", {XK_i, ControlMask | ShiftMask}},
      {"ctrl+alt+DELETE", {XK_Delete, ControlMask | Mod1Mask}},
      {"Super+Space", {XK_space, Mod4Mask}},
      {"Shift+Super+F12", {XK_F12, ShiftMask | Mod4Mask}},
      {"option+a", {XK_a, Mod1Mask}},
      {"Command+Enter", {XK_Return, Mod4Mask}},
      {"Meta+Shift+Z", {XK_z, Mod4Mask | ShiftMask}},
      {"Alt+7", {XK_7, Mod1Mask}},
      {"Ctrl++", {XK_plus, ControlMask}},
      {"Ctrl + PageDown", {XK_Next, ControlMask}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
  }
}

// Without Control, Alt or Super the grab would take keys the user types into other programs.
TEST(Accelerator, RefusesCombinationsThatTakeTypedKeys) {
  for (const char* text : {"A", "z", "7", "Enter", "Space", "Tab", "Backspace", "F5", "Escape", "Up", "Shift+A",
                           "Shift+Enter", "shift+Shift+1", "Plus", "/"}) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), std::string("the shortcut `") + text + "` needs Ctrl, Alt or Super");
  }
}

TEST(Accelerator, RefusesMalformedTexts) {
  for (const char* text : {"", "Ctrl+", "Ctrl+Shift", "Hyper+I", "Ctrl+F25", "Ctrl+NoSuchKey", "+I"}) {
    EXPECT_FALSE(parse_accelerator(text).ok()) << text;
  }
  std::string padded = "Ctrl+" + std::string(kMaxAcceleratorBytes - 6, ' ') + "I";
  EXPECT_TRUE(parse_accelerator(padded).ok());
  EXPECT_EQ(parse_accelerator(padded + " ").error(), "an accelerator is at most 128 bytes");
}

}  // namespace
}  // namespace shell::gtk
