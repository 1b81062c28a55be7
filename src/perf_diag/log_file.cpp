#include "perf_diag/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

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

// Writes all of `text`, going on after partial writes and interrupted calls.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (written == 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void append_locked(std::string_view name, std::uint64_t cap, std::string_view message) {
  std::lock_guard lock(log_mutex());
  const auto& root = local_data_folder();
  if (!root) return;

  // Made on every call so that a folder deleted while the program runs comes back.
  const std::filesystem::path folder = *root / "logs";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;

  const std::filesystem::path file = folder / (std::string(name) + ".log");
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > cap) {
    // A failed rotation leaves the file growing; the next line tries again.
    std::filesystem::rename(file, folder / (std::string(name) + ".old.log"), error);
  }

  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = format_log_time_stamp(std::chrono::system_clock::now());
  line += ' ';
  line += message;
  line += '\n';
  write_all(fd, line);
  ::close(fd);
}

}  // namespace

void set_local_data_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(log_mutex());
  local_data_folder() = std::move(folder);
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
