#include "perf_diag/log_file.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "file_system/write_file_atomic.h"

namespace perf_diag {
namespace {

// One lock for both logs, so that a rotation never loses a line and lines of the two logs never
// interleave. It also guards the folder setting, which tests change between cases.
std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::filesystem::path>& local_data_folder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

file_system::FileSystem*& log_file_system() {
  static file_system::FileSystem* file_system = &file_system::real_file_system();
  return file_system;
}

void append_locked(std::string_view name, std::uint64_t cap, std::string_view message) {
  std::lock_guard lock(log_mutex());
  const auto& root = local_data_folder();
  if (!root) return;

  file_system::FileSystem& fs = *log_file_system();
  // Made on every call so that a folder deleted while the program runs comes back.
  const std::filesystem::path folder = *root / "logs";
  if (!file_system::create_dirs_durably(fs, folder).ok()) return;

  const std::filesystem::path file = folder / (std::string(name) + ".log");
  const auto info = fs.metadata(file);
  if (info.ok() && info.value().size > cap) {
    // A failed rotation leaves the file growing; the next line tries again.
    (void)fs.rename(file, folder / (std::string(name) + ".old.log"));
  }

  auto opened = fs.open_append(file);
  if (!opened.ok()) return;
  std::string line = format_log_time_stamp(std::chrono::system_clock::now());
  line += ' ';
  line += message;
  line += '\n';
  // Diagnostics are not synced: a line costs one write, and a power loss may take the last ones.
  (void)opened.value()->append(line);
  (void)opened.value()->close();
}

}  // namespace

void set_local_data_folder(std::optional<std::filesystem::path> folder, file_system::FileSystem& file_system) {
  std::lock_guard lock(log_mutex());
  local_data_folder() = std::move(folder);
  log_file_system() = &file_system;
}

void append_log_line(std::string_view name, std::uint64_t cap, std::string_view message) {
  // Even running out of memory while building the path or the line only loses the line.
  try {
    append_locked(name, cap, message);
  } catch (...) {
  }
}

void perf_line(std::string_view message) { append_log_line(kPerfLogName, kPerfLogCap, message); }

std::string format_log_time_stamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto whole_seconds = floor<seconds>(when);
  const auto millis = duration_cast<milliseconds>(when - whole_seconds).count();
  const std::time_t seconds_since_epoch = system_clock::to_time_t(whole_seconds);
  std::tm local{};
  if (localtime_r(&seconds_since_epoch, &local) == nullptr) return "0000-00-00 00:00:00.000";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace perf_diag
