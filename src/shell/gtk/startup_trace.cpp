/*
 * Appends start-up milestone and page-look lines to the file named by OMBRELUTE_STARTUP_TRACE,
 * opening and closing it for each line so that every line is written out before the next. With the
 * variable unset or empty each call returns at once.
 */
#include "shell/gtk/startup_trace.h"

#include <glib.h>

#include <cstdio>
#include <ctime>

namespace shell::gtk {

namespace {

const char* trace_path() {
  // Read once, on the first call, and kept for the process; an empty value counts as unset, and
  // later changes to the environment are not seen.
  static const char* path = g_getenv("OMBRELUTE_STARTUP_TRACE");
  return path && *path ? path : nullptr;
}

}  // namespace

bool startup_tracing() { return trace_path() != nullptr; }

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 5 ns give 2000000005.
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void trace_startup(const char* milestone, const std::string& label) {
  const char* path = trace_path();
  if (!path) return;
  // A file that cannot be opened drops the line without a word.
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %s %lld\n", milestone, label.c_str(), monotonic_ns());
    std::fclose(file);
  }
}

void trace_page_look(const std::string& label, long long started_ns, long long taken_ns, bool saw_page,
                     const char* step) {
  const char* path = trace_path();
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "page-look %s %lld %lld %d %s\n", label.c_str(), started_ns, taken_ns, saw_page ? 1 : 0, step);
    std::fclose(file);
  }
}

}  // namespace shell::gtk
