#pragma once
// The shell's built-in page-side operations (facilities app, event, window, webview), already
// past the permission check. Private to src/shell/.

#include "shell/app.h"

namespace shell {

class AppCore;

// Handles `request` when it names a built-in operation; false for an unknown one.
bool handle_builtin(AppCore& core, const AppHandle& app, CommandRequest& request);

// Delivers a global-shortcut press to the window that registered the accelerator.
void deliver_shortcut(AppCore& core, const std::string& accelerator, const Json& payload);

}  // namespace shell
