#pragma once
// Start-up milestones for the start-up benchmark. When OMBRELUTE_STARTUP_TRACE names a file, each
// window's first page script and first showing are appended to it as
// "<milestone> <window label> <CLOCK_MONOTONIC nanoseconds>"; otherwise nothing is recorded.

#include <string>

namespace shell::gtk {

bool startup_tracing();
void trace_startup(const char* milestone, const std::string& label);

}  // namespace shell::gtk
