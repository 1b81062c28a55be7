#pragma once
// Accelerator texts ("CommandOrControl+Shift+I") as X11 key symbols and modifier masks.

#include <string_view>

#include "shell/result.h"

namespace shell::gtk {

struct KeyCombination {
  unsigned long keysym = 0;
  unsigned int modifiers = 0;  // X11 modifier mask bits
  bool operator==(const KeyCombination&) const = default;
};

// Modifier names are taken without regard to case; "CommandOrControl" is Control here, "Super"
// and "Command" the Super (Mod4) key, "Alt" and "Option" Mod1. The last part names the key.
Result<KeyCombination> parse_accelerator(std::string_view accelerator);

}  // namespace shell::gtk
