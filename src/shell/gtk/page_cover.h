#pragma once
// From the moment a page ends until the next page of the view has drawn its first frames, the
// cover paints the view over with the window's empty background. An ended page's last frame must
// not show, because it shows what is no longer true (a drop's "Saving files… (8/40)"), and a web
// view keeps showing it until the next page sends a frame of its own: after the shared web process
// ended, a new one takes 1 to 2 s to send its first frame (measured under Xvfb; far longer on a
// busy machine). The view stays shown meanwhile, so the next page loads as a visible document (its
// frames and animation frames run as on any start).
//
// A page cannot see the cover, nor whether its window shows its frames: after a new web process
// started, the page's animation frames run, and it says it has drawn, 0.1 to 0.5 s before its
// first frame reaches the window (measured under Xvfb with the program's two cores busy; the view
// paints only the empty background until then). So the cover tells it: the page starts with
// `window.__ombreluteOnScreen` false, and once a draw of the view, uncovered, has painted anything
// of the page, it becomes true and the window gets the event "ombrelute-page-on-screen". What must
// be seen for a time (a notice's toast) counts that time only from then. The cover looks at a few
// rows of each such draw (page_look.h), at most kLooksPerPage times a page; a page that paints
// only the empty background is told after the last look.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell::gtk {

class PageCover {
 public:
  PageCover() = default;
  PageCover(const PageCover&) = delete;
  PageCover& operator=(const PageCover&) = delete;
  ~PageCover();

  // Main thread: watches the draws of `view` (of the window `label`) and the first frames of the
  // pages loaded with `content` at the addresses `allowed` (a null-terminated list). Their signals
  // reach the cover, so it must live as long as they do. `page_drawn` runs on the main thread each
  // time a page of the view says it has drawn its first frames.
  void attach(WebKitWebView* view, WebKitUserContentManager* content, const char* const* allowed, std::string label,
              std::function<void()> page_drawn);
  // Main thread: the color an empty page of the window shows.
  void set_color(const GdkRGBA& color) { color_ = color; }
  // Main thread: the view's page has ended; nothing of it shows until the next page's frames.
  void cover();

 private:
  static gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer self);
  static void on_page_drawn(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static gboolean on_property(GtkWidget* window, GdkEventProperty* event, gpointer self);
  // Main thread, in a draw of the view with a page untold: copies the rows look_areas names, as far
  // as this draw painted them, for a look at them. Reading them here would make the main thread
  // wait for the X server to finish the whole draw; on X the rows are read when the server's
  // notice of a marker sent after them arrives, elsewhere at once.
  void copy_rows(cairo_t* cr);
  // Main thread: asks the X server for the notice the look waits for; false when not on X.
  bool send_marker();
  // Main thread: finds whether the copied rows show anything but the window's empty background,
  // which is all the view paints before a new web process has sent its first frame (rows in an X
  // pixmap on a worker thread, see RowsRead), and judges.
  void read_rows();
  static void on_rows_read(GObject*, GAsyncResult* result, gpointer);
  // Main thread: one look at `page` done; tells the page once it counts as on screen.
  void judge(std::int32_t page, bool painted);
  void drop_rows();

  GtkWidget* view_ = nullptr;
  std::string label_;
  std::function<void()> page_drawn_;
  GdkRGBA color_{1, 1, 1, 1};
  bool covered_ = false;
  // The view has drawn a frame of its page since the last cover (or since it was made).
  bool drawn_ = false;
  // The page that said it drew, to be told once the view has drawn it uncovered. The page names
  // itself with a number, so a page that replaced it meanwhile is not told.
  std::optional<std::int32_t> untold_page_;
  // The looks at the untold page's frame so far (see kLooksPerPage).
  int looks_ = 0;
  // The rows of the last draw, not yet read.
  cairo_surface_t* rows_ = nullptr;
  // Markers sent whose notice has not come yet, and the window whose notices are watched.
  unsigned markers_ = 0;
  GtkWidget* marked_window_ = nullptr;
  // What a read on a worker thread finds of the cover when it ends: null once the cover is gone.
  std::shared_ptr<PageCover*> alive_ = std::make_shared<PageCover*>(this);
};

}  // namespace shell::gtk
