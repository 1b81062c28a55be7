#pragma once
// One instance per user: a lock file and a Unix socket in a folder of the user's runtime folder.
// The first process holds the lock and listens; a later one finds the lock taken, sends its
// arguments and working folder over the socket and waits for the first to confirm.

#include <chrono>
#include <memory>
#include <string>

#include "shell/backend.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// How long a later launch waits for the running instance to take its message and confirm it. The
// instance confirms from its main loop, and this is the time after which the main-thread watchdog
// calls that loop hung (`kPingPatience`, src/perf_diag/watchdogs.cpp), so a launch gives up only
// on an instance that is hung, not on one that is slow. Change the two together.
inline constexpr std::chrono::seconds kFirstInstanceAnswerTime{3};

// Main thread. True for the first instance, which holds the lock for the rest of the process
// (its `on_second_launch` then runs on the main thread for every later launch); false once a
// running instance has been told of this launch. An error when the lock is held by an instance
// that does not confirm within `answer_time` (every read and write is timed): the caller must not
// run as a second instance on the same data.
base::Result<bool> claim_instance(const std::shared_ptr<Shell>& shell, const std::string& folder,
                            SecondLaunchCallback on_second_launch,
                            std::chrono::seconds answer_time = kFirstInstanceAnswerTime);

}  // namespace shell::gtk
