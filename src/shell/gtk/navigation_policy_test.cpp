// Where a window's page may go: only our own origin (and empty documents) load; a new-window
// request goes to the system's handler; the open pattern must match the whole address.

#include "shell/gtk/navigation_policy.h"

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
      {"about:srcdoc", false, NavigationVerdict::allow},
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
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, c.new_window), c.expected) << c.uri << " new window " << c.new_window;
  }
}

TEST(OpenPattern, MatchesTheWholeAddress) {
  const std::string pattern = R"((https?://\S+|mailto:\S+|tel:\S+|appstream:\S+))";
  EXPECT_TRUE(open_pattern_admits(pattern, "https://example.com/a?b=c"));
  EXPECT_TRUE(open_pattern_admits(pattern, "mailto:someone@example.com"));
  EXPECT_TRUE(open_pattern_admits(pattern, "appstream://com.ombrelute.app"));
  EXPECT_FALSE(open_pattern_admits(pattern, "https://example.com/a b"));
  EXPECT_FALSE(open_pattern_admits(pattern, "see https://example.com"));
  EXPECT_FALSE(open_pattern_admits(pattern, "file:///etc/passwd"));
  EXPECT_FALSE(open_pattern_admits(pattern, "javascript:alert(1)"));
  EXPECT_FALSE(open_pattern_admits("(unclosed", "https://example.com"));
}

}  // namespace
}  // namespace shell::gtk
