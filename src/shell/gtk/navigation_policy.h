#pragma once
// Where a page may go. A window never leaves our own origin: a navigation elsewhere, of the top
// level or of a frame, is refused, and a request for a new window is handed to the system's
// default handler instead (when the open pattern admits the address), never to a new web view.

#include <string>
#include <string_view>

#include "shell/origins.h"

namespace shell::gtk {

enum class NavigationVerdict { allow, refuse, open_externally };

// True for an address of our page origin (scheme "app", host "localhost", any port-free path).
bool is_page_origin_address(std::string_view uri);

// `new_window` is a request for a new browsing context (window.open, a link target). WebKit does
// not say whether a navigation is of the top level or of a frame, so one rule covers both.
NavigationVerdict judge_navigation(std::string_view uri, bool new_window);

}  // namespace shell::gtk
