#pragma once
// The program's two diagnostic log files, "perf" and "window-guard", kept in the "logs" folder of
// the local data folder. Every line of either file goes through `append_log_line`, which never
// fails and never tells its caller anything: diagnostics must not disturb the program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file_system/file_system.h"

namespace perf_diag {

inline constexpr std::string_view kPerfLogName = "perf";
inline constexpr std::uint64_t kPerfLogCap = 524'288;
inline constexpr std::string_view kWindowGuardLogName = "window-guard";
inline constexpr std::uint64_t kWindowGuardLogCap = 262'144;

// Sets the local data folder whose "logs" folder holds the log files, and the file system they are
// written through; none when that folder could not be resolved, in which case every line is
// dropped. Set once by the set-up step before the first line is written; nothing is created until
// a line is written.
void set_local_data_folder(std::optional<std::filesystem::path> folder,
                           file_system::FileSystem& file_system = file_system::real_file_system());

// Appends "<local time stamp> <message>\n" to "<name>.log" in the log folder, first renaming a
// file longer than `cap` bytes to "<name>.old.log". Safe from any thread; one process-wide lock
// serialises the lines of both logs. Every failure on the way drops the line silently.
void append_log_line(std::string_view name, std::uint64_t cap, std::string_view message);

// `append_log_line` for the performance log.
void perf_line(std::string_view message);

// The line prefix for `when` in the system's local time: "2026-04-23 09:05:07.042".
std::string format_log_time_stamp(std::chrono::system_clock::time_point when);

}  // namespace perf_diag
