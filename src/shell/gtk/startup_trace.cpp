#include "shell/gtk/startup_trace.h"

#include <glib.h>

#include <cstdio>
#include <ctime>

namespace shell::gtk {

namespace {

const char* trace_path() {
  static const char* path = g_getenv("OMBRELUTE_STARTUP_TRACE");
  return path && *path ? path : nullptr;
}

}  // namespace

bool startup_tracing() { return trace_path() != nullptr; }

void trace_startup(const char* milestone, const std::string& label) {
  const char* path = trace_path();
  if (!path) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %s %lld\n", milestone, label.c_str(),
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(file);
  }
}

}  // namespace shell::gtk
