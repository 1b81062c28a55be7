#pragma once
// The web context's schemes: our page origin (app://), commands (ipc://) and the program's own
// custom schemes, each answered through the back end's host.

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// Main thread, once, before any web view exists.
void register_schemes(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& custom_schemes);

}  // namespace shell::gtk
