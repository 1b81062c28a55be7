#pragma once
// Drags from other programs onto a page: files, text, HTML and links alike.
//
// On this platform the web view, left to itself, answers a drag's source late (once a busy page
// has answered), finishes every drop as a success, hands the page a drop only when its last
// drag-over was taken, and gives a page no files. So a drag from another program never reaches
// the web view: the back end answers every move itself (a copy is welcome when the drag carries
// anything a page could take), fetches what the drag carries and reports the drag's moves, its
// leaving and its drop to the host (`BackendHost::on_drag_over`, `on_drag_leave`, `on_drop`).
// The host hands them to the page's bridge, which sends the element under each point the events
// a browser sends (drag-enter and drag-leave on a change of element, drag-over, drop) with a data
// transfer of its own: a drag of local files shows only the type "Files" (a page never sees a
// path; the files come by token, shell/file_drops.h), any other shows its text, link and HTML
// types, and their data only at the drop. The drag's source is told the drop succeeded only when a
// drop zone took it (prevented the drop's default); a drop no zone took is logged by the page.
// A drag this program started stays the web view's and never carries files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_drops.h"
#include "shell/json.h"

namespace shell {

// The most bytes of each of a drag's text, link list and HTML that are read; the rest is cut off
// (at a character boundary).
inline constexpr std::size_t kMaxDragTextBytes = 2u << 20;

// What a drag from another program carries, as far as it is known: its kinds from the start, its
// data once it has come (the list of links or files when the drag comes in, the rest at the drop).
struct OutsideDrag {
  // One per drag, so the page tells a new drag from one whose leaving it never heard.
  std::uint64_t id = 0;
  bool offers_text = false;
  bool offers_uri_list = false;
  bool offers_html = false;
  // The local files and folders its "text/uri-list" names: a drag of files, whatever else it offers.
  std::vector<DroppedPath> paths;
  std::size_t left_out = 0;
  // Capped to kMaxDragTextBytes, valid UTF-8.
  std::string text;
  std::string uri_list;
  std::string html;

  bool names_files() const { return !paths.empty() || left_out > 0; }
  // Whether a page could take anything of it.
  bool offers_anything() const { return offers_text || offers_uri_list || offers_html; }
};

// The types a page sees: ["Files"] for a drag of files, else its "text/plain", "text/uri-list"
// and "text/html" as offered.
Json page_drag_types(const OutsideDrag& drag);

// What the page's bridge is given for a move: {"id", "types"}.
Json page_drag_of(const OutsideDrag& drag);

// `bytes` as text, each broken character made U+FFFD, cut to kMaxDragTextBytes at a character
// boundary; only a prefix of the bytes is read.
std::string capped_drag_text(std::string_view bytes);

// Where a drop was let go: `pointer`, the pointer's own point in the view when the drop came, if
// it lies in the view (`view_width` by `view_height`); else `heard`, the drag's last move the view
// heard. The last move can be several moves behind the pointer: a drag's source sends its next
// move only once the view has answered the one before, which a busy main thread does late, and
// sends the drop without the moves it still held.
DropPoint drop_point(std::optional<DropPoint> pointer, DropPoint heard, int view_width, int view_height);

}  // namespace shell
