#pragma once
// One instance per user: a lock file and a Unix socket in a folder of the user's runtime folder.
// The first process holds the lock and listens; a later one finds the lock taken, sends its
// arguments and working folder over the socket and waits for the first to confirm.

#include <memory>
#include <string>

#include "shell/backend.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// Main thread. True for the first instance (whose `on_second_launch` then runs on the main thread
// for every later launch); false once a running instance has been told of this launch.
Result<bool> claim_instance(const std::shared_ptr<Shell>& shell, const std::string& folder,
                            SecondLaunchCallback on_second_launch);

}  // namespace shell::gtk
