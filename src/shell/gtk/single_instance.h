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

// How long a later launch waits for the running instance to take its message and confirm it; each
// read and write is timed to the time left rounded up to whole seconds, so one begun late may run
// up to a second past it. The instance confirms from its main loop, and the main-thread watchdog's
// ping waits as long before it calls that loop hung (`kPingPatience`, src/perf_diag/watchdogs.cpp),
// so that a launch gives up on an instance that is hung, not on one that is slow. Only roughly: the
// watchdog pings 1 s after its last ping was answered, so it calls a loop hung once it has stopped
// for 3 to 4 s, and a launch that comes as the loop stops gives up after 3 s of it, so also on a
// stop the watchdog calls only slow. Change the two together.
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
