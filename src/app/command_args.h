#pragma once
// The program's commands take their arguments with the shell's reader, which holds the texts the
// page sees for each fault.

#include "shell/command_args.h"

namespace app {
using shell::CommandArgs;
}  // namespace app
