#pragma once
// Window events and run events, as the shell reports them to the program's handlers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"

namespace shell {

// `restacked`: the window manager changed its stacking order while the window is one it manages
// (shown or minimized).
enum class WindowEventKind { moved, resized, close_requested, destroyed, focused, scale_factor_changed, restacked };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::moved;
  bool focused = false;        // for `focused`: gained (true) or lost (false)
  PhysicalPosition position;   // for `moved`
  PhysicalSize size;           // for `resized`
  // For `close_requested`: keeps the window open. Not calling it lets the close go on.
  std::function<void()> prevent_close;
  // For `restacked`: the labels of the program's windows that the window manager manages, bottom
  // to top as it stacks them when the event is delivered.
  std::vector<std::string> stacking;
};

enum class RunEventKind { ready, exit_requested, exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::ready;
  std::optional<int> exit_code;  // for exit_requested and exit
};

}  // namespace shell
