#pragma once
// The native half of file drops onto a page (the design is in shell/file_drops.h): it watches the
// web view's drag-destination signals ahead of WebKit's own handlers and keeps the local files
// and folders that a drag's "text/uri-list" names. The source of such a drag is told at once, at
// every move, that a copy is welcome, and its drop is the shell's: the host hands it to the page
// at the drop's point and the source is told the page's answer. WebKit still shows the page the
// drag passing over it, so drop zones highlight; text and links stay WebKit's altogether.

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

// Main thread only; the capture lives as long as the view.
void capture_file_drops(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label);

}  // namespace shell::gtk
