#pragma once
// Start-up milestones for the start-up benchmarks. When OMBRELUTE_STARTUP_TRACE names a file, each
// window's first page script and first showing are appended to it as
// "<milestone> <window label> <CLOCK_MONOTONIC nanoseconds>", and each look at a window's pixels for
// its page's first frame as "page-look <window label> <start nanoseconds> <nanoseconds taken>
// <1 when it saw the page, else 0> <step: copy in a draw, read after it>"; otherwise nothing is
// recorded.

#include <string>

namespace shell::gtk {

bool startup_tracing();
void trace_startup(const char* milestone, const std::string& label);
// CLOCK_MONOTONIC in nanoseconds.
long long monotonic_ns();
void trace_page_look(const std::string& label, long long started_ns, long long taken_ns, bool saw_page,
                     const char* step);

}  // namespace shell::gtk
