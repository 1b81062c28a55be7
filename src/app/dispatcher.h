#pragma once
// The command dispatcher: matches the program's 48 own commands by name, runs the window
// commands at once on the main thread and starts every other one as a task.

#include <string>
#include <string_view>

#include "shell/app.h"

namespace app {

enum class CommandMode { inline_on_main, task };

// The mode of the command named exactly `name`, or none when it is not one of ours.
// Matching is byte for byte: no trimming, prefix or case folding, and no allocation.
std::optional<CommandMode> command_mode(std::string_view name);

// The shell's command handler. Answers true when `request` names one of our commands; an inline
// command has been answered when it returns, a task command answers later.
bool dispatch_command(const shell::AppHandle& app, shell::CommandRequest& request);

// The shell's drop hold: "import" while an import changes data (the drop journal holds off new
// drops for it), else empty. A page told so refuses a drop that would add data at once, rather
// than taking it and failing it once the journal refuses its batch.
std::string drops_held_by(const shell::AppHandle& app);

}  // namespace app
