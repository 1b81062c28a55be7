#pragma once
// The web context's schemes: our page origin (app://), commands (ipc://) and the program's own
// custom schemes, each answered through the back end's host.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// The command name of an ipc:// request path ("/<percent-encoded name>"): the decoded name, or the
// text as sent when it does not decode (a broken escape, an escaped NUL), so that an unknown name
// is answered "Command {name} not found" like any other.
std::string command_name_of(std::string_view path);

// Main thread, once, before any web view exists.
void register_schemes(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& custom_schemes);

}  // namespace shell::gtk
