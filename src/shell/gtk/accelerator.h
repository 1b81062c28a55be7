#pragma once
// Accelerator texts ("CommandOrControl+Shift+I") as X11 key symbols and modifier masks.

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace shell::gtk {

struct KeyCombination {
  unsigned long keysym = 0;
  unsigned int modifiers = 0;  // X11 modifier mask bits
  bool operator==(const KeyCombination&) const = default;
};

// Far above the longest real text ("CommandOrControl+Shift+Alt+Super+BracketRight").
inline constexpr std::size_t kMaxAcceleratorBytes = 128;

// A global shortcut holds at least one of these: Control, Alt (Mod1) or Super (Mod4).
inline constexpr unsigned int kRequiredModifiers = (1u << 2) | (1u << 3) | (1u << 6);

// Modifier names are taken without regard to case; "CommandOrControl" is Control here, "Super"
// and "Command" the Super (Mod4) key, "Alt" and "Option" Mod1. The last part names the key. A
// combination without Control, Alt or Super is refused: it would take keys people type.
base::Result<KeyCombination> parse_accelerator(std::string_view accelerator);

}  // namespace shell::gtk
