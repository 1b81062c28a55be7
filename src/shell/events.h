#pragma once
// Window events and run events, as the shell reports them to the program's handlers.

#include <functional>
#include <optional>

#include "shell/geometry.h"

namespace shell {

enum class WindowEventKind { moved, resized, close_requested, destroyed, focused, scale_factor_changed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::moved;
  bool focused = false;        // for `focused`: gained (true) or lost (false)
  PhysicalPosition position;   // for `moved`
  PhysicalSize size;           // for `resized`
  // For `close_requested`: keeps the window open. Not calling it lets the close go on.
  std::function<void()> prevent_close;
};

enum class RunEventKind { ready, exit_requested, exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::ready;
  std::optional<int> exit_code;  // for exit_requested and exit
};

}  // namespace shell
