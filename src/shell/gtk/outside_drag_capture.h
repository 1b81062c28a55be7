#pragma once
// The native half of drags from other programs onto a page (the design is in
// shell/outside_drags.h): handlers on the web view's drag-destination signals, run ahead of
// WebKit's own, take every drag another program started. They answer each move themselves, fetch
// what the drag carries (its list of links or files as it comes in, its text and HTML at the drop),
// and report its moves, its leaving and its drop to the host; WebKit never sees such a drag. A drag
// this program started (the page's own) is left to WebKit, so it never carries files; no target
// it offers other programs names a "file:" address (page_drag_data).

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_drops.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// What the page has heard of one drag of another program, and when it hears more. Until the drag's
// list of links or files has come the page is not told of the drag (it could not tell files from
// links), only where it is; it hears a move only while the drag is over the view and not let go,
// and a leave only when it heard of the drag. A leave ends the drag for the page: a list that
// comes after it tells the page nothing.
struct PageDragNews {
  bool list_waiting = false;
  bool over_view = false;
  bool page_told = false;
  bool dropped = false;

  // A move over the view: whether the page hears it.
  bool moved();
  // The list has come: whether the page hears the drag's last move now.
  bool list_came();
  // The drag left the view: whether the page hears a leave.
  bool left();
};

// The local files and folders a drop's "text/uri-list" names, each with the media type its name
// suggests. Only the list's first FileDrops::kMaxEntries entries are converted and typed; the
// "file:" entries after them are only counted, so a list of any length costs the main thread one
// pass over its text and at most that many conversions. An entry holding a NUL names nothing.
struct DroppedUris {
  std::vector<DroppedPath> paths;
  std::size_t left_out = 0;
};
DroppedUris local_paths_of_uri_list(std::string_view list);

// A text of the X "STRING" target (Latin-1) as UTF-8, capped (kMaxDragTextBytes); only a prefix of
// the cap's length is decoded.
std::string latin1_drag_text(std::string_view bytes);

// A "text/uri-list" without its entries that name a "file:" address, in any reading (nor comments
// or blank lines), one entry a line.
std::string uri_list_without_files(std::string_view list);

// Whether `bytes` name a "file:" address: "file:" in any case, at the start or after a character
// no scheme holds (so "profile:" names none; a NUL counts as such a character), and not followed
// by a blank (so "the file: report.txt" names none; "file:" at the end names "/"). Tabs and line
// breaks inside it, and NULs (of UTF-16 text), are skipped, as an address reader skips them. One
// pass.
bool names_file_address(std::string_view bytes);

// What a drag the page started offers other programs for `target`, from what the web view set:
// nullopt to offer it as it is, an empty text to refuse it, or the data to offer instead. No
// target names a "file:" address as written, with its %-escapes or its CSS escapes decoded: a list
// of links keeps its other entries; HTML is read as an HTML reader reads it, its character
// references decoded; WebKit's own pasteboard data is read string by string, each as a target of
// its type, and refused when it does not read as WebKit's form; a text target is refused when its
// text names one, a target of a name not known when its text or its HTML does. Every such target
// over kMaxDragTextBytes is refused unread, so the look costs the main thread a bounded time. An
// image's data (image/*, SVG aside) goes out unread, whatever its size. A drag this program
// started never carries files.
std::optional<std::string> page_drag_data(std::string_view target, std::string_view data);

// A drag's HTML as UTF-8, capped (kMaxDragTextBytes): the bytes as they came, or converted from
// UTF-16 when they start with its byte-order mark (as some browsers send it). Only the cap's length
// in bytes of UTF-16 is converted, so its text may stay well under the cap.
std::string drag_html_text(std::string_view bytes);

// Main thread only; the capture lives as long as the view.
void capture_outside_drags(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label);

}  // namespace shell::gtk
