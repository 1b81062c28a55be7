// Presses and releases an accelerator through the X server's test extension, as a user at the
// keyboard would, for the end-to-end test of global shortcuts:
//
//   ombrelute_press_keys "CommandOrControl+Shift+I"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <vector>

#include "shell/gtk/accelerator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <accelerator>\n", argv[0]);
    return 2;
  }
  auto combination = shell::gtk::parse_accelerator(argv[1]);
  if (!combination) {
    std::fprintf(stderr, "%s\n", combination.error().c_str());
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  std::vector<KeySym> keys;
  const std::pair<unsigned int, KeySym> modifiers[] = {
      {ControlMask, XK_Control_L}, {ShiftMask, XK_Shift_L}, {Mod1Mask, XK_Alt_L}, {Mod4Mask, XK_Super_L}};
  for (const auto& [mask, keysym] : modifiers) {
    if (combination.value().modifiers & mask) keys.push_back(keysym);
  }
  keys.push_back(combination.value().keysym);
  for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  XSync(display, False);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
