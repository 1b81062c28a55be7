// Where a window's page may go: only our own origin (and empty documents, never srcdoc ones) load, and a new-window
// request goes to the system's handler; command names decode from their request path.

#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/scheme_handlers.h"

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

TEST(NavigationPolicy, KeepsWindowsOnOurOrigin) {
  struct Case {
    const char* uri;
    bool new_window;
    NavigationVerdict expected;
  };
  const Case cases[] = {
      {"app://localhost/index.html", false, NavigationVerdict::allow},
      {"app://localhost", false, NavigationVerdict::allow},
      {"app://localhost/integrated-board?x=1#top", false, NavigationVerdict::allow},
      {"blob:app://localhost/3f1c", false, NavigationVerdict::allow},
      {"about:blank", false, NavigationVerdict::allow},
      {"about:srcdoc", false, NavigationVerdict::refuse},
      {"about:srcdoc#x", false, NavigationVerdict::refuse},
      {"about:blank#x", false, NavigationVerdict::refuse},
      {"app://localhost.example.com/", false, NavigationVerdict::refuse},
      {"app://localhost:8080/", false, NavigationVerdict::refuse},
      {"app://other/index.html", false, NavigationVerdict::refuse},
      {"https://example.com/", false, NavigationVerdict::refuse},
      {"file:///etc/passwd", false, NavigationVerdict::refuse},
      {"data:text/html,<p>x</p>", false, NavigationVerdict::refuse},
      {"blob:https://example.com/1", false, NavigationVerdict::refuse},
      {"ipc://localhost/echo", false, NavigationVerdict::refuse},
      {"https://example.com/", true, NavigationVerdict::open_externally},
      {"app://localhost/index.html", true, NavigationVerdict::open_externally},
  };
  // Streaming the uri and flag makes a failure name its case.
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, c.new_window), c.expected) << c.uri << " new window " << c.new_window;
  }
}

// The leading '/' is dropped and %-escapes are decoded. A malformed escape ("%zz") or one decoding
// to NUL leaves the whole name as sent, undecoded. Escaped multi-byte UTF-8 decodes byte by byte.
// An empty or bare "/" path gives an empty name.
TEST(CommandNames, DecodeOrStayAsSent) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/perf_log", "perf_log"},
      {"/plugin%3Awindow%7Cshow", "plugin:window|show"},
      {"/", ""},
      {"", ""},
      {"/%zz", "%zz"},
      {"/a%00b", "a%00b"},
      {"/%E2%82%AC", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(command_name_of(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace shell::gtk
