#pragma once
// The few threads an export spreads its hashing over: different files, or different entries of
// one archive, are hashed at once, since SHA-256 of one stream cannot be split.

#include <functional>

namespace backup_archive {

// How many threads hash at once: up to four, never more than the machine has.
unsigned backup_worker_count();

// Runs `work` on this thread and on up to `count - 1` more, and returns when every run has
// returned. When the system refuses a thread, fewer run; `work` must share out what is left.
void run_on_workers(unsigned count, const std::function<void()>& work);

}  // namespace backup_archive
