#pragma once
// The wall clock of the files our modules keep: the stamps written into them and the times in the
// names of temporary files. Modules take it as a function, so tests can set the time.

#include <cstdint>

namespace file_system {

// The milliseconds since the Unix epoch by the system clock; 0 before the epoch.
std::uint64_t system_time_ms();
// The nanoseconds since the Unix epoch by the system clock; 0 before the epoch.
std::uint64_t system_time_ns();

}  // namespace file_system
