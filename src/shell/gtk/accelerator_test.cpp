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
      {"Shift+F12", {XK_F12, ShiftMask}},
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

TEST(Accelerator, RefusesMalformedTexts) {
  for (const char* text : {"", "Ctrl+", "Ctrl+Shift", "Hyper+I", "Ctrl+F25", "Ctrl+NoSuchKey", "+I"}) {
    EXPECT_FALSE(parse_accelerator(text).ok()) << text;
  }
}

}  // namespace
}  // namespace shell::gtk
