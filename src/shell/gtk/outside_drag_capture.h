#pragma once
// The native half of drags from other programs onto a page (the design is in
// shell/outside_drags.h): handlers on the web view's drag-destination signals, run ahead of
// WebKit's own, take every drag another program started. They answer each move themselves, fetch
// what the drag carries (its list of links or files as it comes in, its text and HTML at the drop),
// and report its moves, its leaving and its drop to the host; WebKit never sees such a drag. A drag
// this program started (the page's own) is left to WebKit whole, so it never carries files.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_drops.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// The local files and folders a drop's "text/uri-list" names, each with the media type its name
// suggests. Only the list's first FileDrops::kMaxEntries entries are converted and typed; the
// "file:" entries after them are only counted, so a list of any length costs the main thread one
// pass over its text and at most that many conversions.
struct DroppedUris {
  std::vector<DroppedPath> paths;
  std::size_t left_out = 0;
};
DroppedUris local_paths_of_uri_list(std::string_view list);

// A drag's HTML as UTF-8, capped (kMaxDragTextBytes): the bytes as they came, or converted from
// UTF-16 when they start with its byte-order mark (as some browsers send it).
std::string drag_html_text(std::string_view bytes);

// Main thread only; the capture lives as long as the view.
void capture_outside_drags(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label);

}  // namespace shell::gtk
