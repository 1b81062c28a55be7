#include "shell/gtk/navigation_policy.h"

namespace shell::gtk {

bool is_page_origin_address(std::string_view uri) {
  if (uri.substr(0, kPageOrigin.size()) != kPageOrigin) return false;
  std::string_view rest = uri.substr(kPageOrigin.size());
  // "app://localhost.evil/" and "app://localhost:8/" name other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view uri, bool new_window) {
  if (new_window) return NavigationVerdict::open_externally;
  if (is_page_origin_address(uri)) return NavigationVerdict::allow;
  // Object addresses made by our own pages (downloads, previews) belong to our origin.
  constexpr std::string_view blob_prefix = "blob:";
  if (uri.substr(0, blob_prefix.size()) == blob_prefix && is_page_origin_address(uri.substr(blob_prefix.size()))) {
    return NavigationVerdict::allow;
  }
  // An empty document loads nothing from anywhere. A srcdoc document exists only in a frame, and
  // it would run in our origin beside the page: the pages make none, so it is refused. (A frame
  // that stays at its first blank document asks nothing here; the bridge refuses commands while
  // any frame exists.)
  if (uri == "about:blank") return NavigationVerdict::allow;
  return NavigationVerdict::refuse;
}

}  // namespace shell::gtk
