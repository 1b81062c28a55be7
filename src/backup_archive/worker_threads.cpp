/*
 * Picks how many hashing threads to use, and runs one shared job on this thread plus helpers,
 * joining them all before returning.
 */
#include "backup_archive/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace backup_archive {

// hardware_concurrency may return 0; the max raises it to 1 and the min caps it at 4.
unsigned backup_worker_count() { return std::min(4u, std::max(1u, std::thread::hardware_concurrency())); }

void run_on_workers(unsigned count, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < count; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the ones running share the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace backup_archive
