#pragma once
// Process start: registers the extensions and handlers in their order, builds the generated
// context on a start-up thread with an 8 MiB stack, builds the application and runs it.

#include <functional>
#include <memory>

#include "config/generated_context.h"

#include "shell/app.h"

namespace app {

// The builder with every extension and handler registered, in order. `suppress_focus_restore`
// is the one flag shared by the window-event handler and the set-up step.
shell::Builder make_builder(const std::shared_ptr<std::atomic<bool>>& suppress_focus_restore);

// Lets the commands that carry bulk bytes take raw request bodies as large as their own limits
// allow, and the JSON-array form of their bytes only for small bodies (see tray_assets/raw_ipc_body.h).
void declare_command_body_limits(shell::Builder& builder);

// Builds the generated context with `make` on a thread whose stack is 8 MiB and waits for it. A
// failure of that thread ends the process with exit code 101 after one line on standard error.
shell::Context build_generated_context(std::function<shell::Context()> make = config::generated_context);

// The whole start; never returns. `backend` is the shell back end to run on.
[[noreturn]] void run(shell::BackendPtr backend);

}  // namespace app
