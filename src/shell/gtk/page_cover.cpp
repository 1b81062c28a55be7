#include "shell/gtk/page_cover.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "shell/gtk/page_look.h"
#include "shell/gtk/startup_trace.h"

namespace shell::gtk {

namespace {

constexpr char kDrawnMessage[] = "ombrelutePageDrawn";

// The second animation frame of a document comes after its first frame has been sent to the view.
// The page names itself with a number (the message is read as a number, whatever a page sends).
constexpr char kDrawnProbe[] =
    "(function () {"
    " var token = Math.floor(Math.random() * 2147483647);"
    " window.__ombreluteOnScreen = false;"
    " Object.defineProperty(window, '__ombreluteScreenToken', { value: token });"
    " requestAnimationFrame(function () { requestAnimationFrame(function () {"
    " window.webkit.messageHandlers.ombrelutePageDrawn.postMessage(token); }); });"
    "})();";

// A property of the view's X window changed for nothing but its notice: the X server sends the
// notice once it has done every request sent before it, the copied rows among them.
constexpr char kLookMarker[] = "_OMBRELUTE_PAGE_LOOK";

constexpr char kOnScreenScript[] =
    "if (window.__ombreluteScreenToken === %d && window.__ombreluteOnScreen === false) {"
    " window.__ombreluteOnScreen = true; window.dispatchEvent(new Event('ombrelute-page-on-screen')); }";

}  // namespace

void PageCover::attach(WebKitWebView* view, WebKitUserContentManager* content, const char* const* allowed,
                       std::string label, std::function<void()> page_drawn) {
  view_ = GTK_WIDGET(view);
  label_ = std::move(label);
  page_drawn_ = std::move(page_drawn);
  // After the view's own draw, so the view still takes every frame the page sends.
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), this);
  webkit_user_content_manager_register_script_message_handler(content, kDrawnMessage);
  g_signal_connect(content, "script-message-received::ombrelutePageDrawn", G_CALLBACK(on_page_drawn), this);
  WebKitUserScript* probe = webkit_user_script_new(kDrawnProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  // Asking the X server for the atom is a round trip: here, before any draw, it waits for nothing.
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) gdk_x11_get_xatom_by_name_for_display(display, kLookMarker);
}

PageCover::~PageCover() {
  *alive_ = nullptr;
  drop_rows();
}

void PageCover::cover() {
  untold_page_.reset();
  looks_ = 0;
  drop_rows();
  // A view that has not drawn since the last cover holds nothing of the ended page: a window's
  // first page, loaded while the window is hidden, shows at once when the window is first shown.
  if (!drawn_) return;
  covered_ = true;
  drawn_ = false;
  if (view_) gtk_widget_queue_draw(view_);
}

gboolean PageCover::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<PageCover*>(data);
  if (!self->covered_) {
    self->drawn_ = true;
    if (self->untold_page_) self->copy_rows(cr);
    return FALSE;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  gdk_cairo_set_source_rgba(cr, &self->color_);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void PageCover::copy_rows(cairo_t* cr) {
  const long long started = startup_tracing() ? monotonic_ns() : 0;
  const std::vector<LookArea> areas =
      look_areas(gtk_widget_get_allocated_width(view_), gtk_widget_get_allocated_height(view_));
  if (areas.empty()) return;
  int width = 0;
  int height = 0;
  for (const LookArea& area : areas) {
    width = std::max(width, area.width);
    height += area.height;
  }
  cairo_surface_t* target = cairo_get_target(cr);
  // Made by the target's kind and with its content: on X a pixmap of the window's depth beside
  // it, so the copy is the X server's work and the pixels stay as the view painted them.
  const cairo_content_t content = cairo_surface_get_content(target);
  cairo_surface_t* rows = cairo_surface_create_similar(target, content, width, height);
  cairo_t* copy = cairo_create(rows);
  cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
  // What this draw does not paint of the rows reads as the empty background, as empty_pixel has it.
  const bool with_alpha = content != CAIRO_CONTENT_COLOR;
  cairo_set_source_rgba(copy, color_.red, color_.green, color_.blue, with_alpha ? color_.alpha : 1.0);
  cairo_paint(copy);
  double clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
  cairo_clip_extents(cr, &clip_left, &clip_top, &clip_right, &clip_bottom);
  bool copied = false;
  int row_top = 0;
  for (const LookArea& area : areas) {
    const double left = std::max<double>(area.x, clip_left);
    const double top = std::max<double>(area.y, clip_top);
    const double right = std::min<double>(area.x + area.width, clip_right);
    const double bottom = std::min<double>(area.y + area.height, clip_bottom);
    if (left < right && top < bottom) {
      // The target as a source is placed by its device space, the space the draw's user space maps to.
      double device_x = area.x, device_y = area.y;
      cairo_user_to_device(cr, &device_x, &device_y);
      cairo_set_source_surface(copy, target, -device_x, row_top - device_y);
      cairo_rectangle(copy, left - area.x, row_top + top - area.y, right - left, bottom - top);
      cairo_fill(copy);
      copied = true;
    }
    row_top += area.height;
  }
  cairo_destroy(copy);
  if (!copied) {
    cairo_surface_destroy(rows);
    return;
  }
  drop_rows();
  rows_ = rows;
  if (cairo_surface_get_type(rows) != CAIRO_SURFACE_TYPE_XLIB || !send_marker()) {
    read_rows();
  } else if (started) {
    trace_page_look(label_, started, monotonic_ns() - started, false, "copy");
  }
}

bool PageCover::send_marker() {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view_);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  if (toplevel != marked_window_) {
    gtk_widget_add_events(toplevel, GDK_PROPERTY_CHANGE_MASK);
    gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_PROPERTY_CHANGE_MASK));
    g_signal_connect(toplevel, "property-notify-event", G_CALLBACK(on_property), this);
    marked_window_ = toplevel;
  }
  GdkDisplay* display = gdk_window_get_display(window);
  const Atom marker = gdk_x11_get_xatom_by_name_for_display(display, kLookMarker);
  // Appending nothing changes nothing, yet the server still sends its notice.
  XChangeProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), marker, XA_INTEGER, 32, PropModeAppend,
                  nullptr, 0);
  ++markers_;
  return true;
}

gboolean PageCover::on_property(GtkWidget*, GdkEventProperty* event, gpointer data) {
  auto* self = static_cast<PageCover*>(data);
  if (event->atom != gdk_atom_intern_static_string(kLookMarker) || self->markers_ == 0) return FALSE;
  // Only the notice of the last marker follows the last copy.
  if (--self->markers_ == 0 && self->rows_) self->read_rows();
  return FALSE;
}

namespace {

// One look at rows copied into an X pixmap, read on a worker thread through a display connection
// of its own: the X server may still be busy with the program's later draws (a frame of a 4K
// window is 33 MB), and the main thread must not wait for them.
struct RowsRead {
  std::shared_ptr<PageCover*> cover;
  std::int32_t page = 0;
  cairo_surface_t* rows = nullptr;  // owns the pixmap; freed on the main thread
  std::string display_name;
  unsigned long pixmap = 0;
  int width = 0;
  int height = 0;
  GdkRGBA color{};
  bool with_alpha = true;
  bool painted = false;
  long long taken = 0;  // on the worker thread, in nanoseconds
};

// The worker threads' connection, opened on first use and kept; one read at a time uses it.
bool pixmap_shows_page(RowsRead& read) {
  static std::mutex mutex;
  static Display* display = nullptr;
  static bool tried = false;
  std::lock_guard lock(mutex);
  if (!tried) {
    tried = true;
    display = XOpenDisplay(read.display_name.c_str());
  }
  if (!display) return false;
  // A pixmap gone meanwhile fails the request; GDK's error handler ignores errors of connections
  // it did not open.
  XImage* image = XGetImage(display, read.pixmap, 0, 0, static_cast<unsigned>(read.width),
                            static_cast<unsigned>(read.height), AllPlanes, ZPixmap);
  if (!image) return false;
  // cairo's pixel layout: 32 bits a pixel in the client's byte order.
  const bool same_layout =
      image->bits_per_pixel == 32 && image->byte_order == (G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst);
  const bool painted =
      same_layout && shows_page(PixelRows{reinterpret_cast<const unsigned char*>(image->data), image->width,
                                          image->height, image->bytes_per_line, read.with_alpha},
                                empty_pixel(read.color.red, read.color.green, read.color.blue, read.color.alpha,
                                            read.with_alpha));
  XDestroyImage(image);
  return painted;
}

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<RowsRead*>(data);
  const long long started = monotonic_ns();
  read->painted = pixmap_shows_page(*read);
  read->taken = monotonic_ns() - started;
  g_task_return_boolean(task, TRUE);
}

void free_read(gpointer data) { delete static_cast<RowsRead*>(data); }

}  // namespace

void PageCover::read_rows() {
  const long long started = startup_tracing() ? monotonic_ns() : 0;
  cairo_surface_t* rows = std::exchange(rows_, nullptr);
  const bool with_alpha = cairo_surface_get_content(rows) != CAIRO_CONTENT_COLOR;
  if (cairo_surface_get_type(rows) == CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_surface_flush(rows);
    const bool painted = shows_page(
        PixelRows{cairo_image_surface_get_data(rows), cairo_image_surface_get_width(rows),
                  cairo_image_surface_get_height(rows), cairo_image_surface_get_stride(rows), with_alpha},
        empty_pixel(color_.red, color_.green, color_.blue, color_.alpha, with_alpha));
    cairo_surface_destroy(rows);
    if (started) trace_page_look(label_, started, monotonic_ns() - started, painted, "read");
    if (untold_page_) judge(*untold_page_, painted);
    return;
  }
  if (cairo_surface_get_type(rows) != CAIRO_SURFACE_TYPE_XLIB || !untold_page_) {
    cairo_surface_destroy(rows);
    return;
  }
  auto* read = new RowsRead{alive_, *untold_page_, rows, DisplayString(cairo_xlib_surface_get_display(rows)),
                            cairo_xlib_surface_get_drawable(rows), cairo_xlib_surface_get_width(rows),
                            cairo_xlib_surface_get_height(rows), color_, with_alpha};
  GTask* task = g_task_new(nullptr, nullptr, on_rows_read, nullptr);
  g_task_set_task_data(task, read, free_read);
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
  if (started) trace_page_look(label_, started, monotonic_ns() - started, false, "read");
}

void PageCover::on_rows_read(GObject*, GAsyncResult* result, gpointer) {
  auto* read = static_cast<RowsRead*>(g_task_get_task_data(G_TASK(result)));
  cairo_surface_destroy(std::exchange(read->rows, nullptr));
  PageCover* self = *read->cover;
  if (!self) return;
  if (startup_tracing()) trace_page_look(self->label_, monotonic_ns() - read->taken, read->taken, read->painted, "worker");
  self->judge(read->page, read->painted);
}

void PageCover::judge(std::int32_t page, bool painted) {
  if (untold_page_ != page || !counts_as_on_screen(++looks_, painted)) return;
  // The page's own frame is in the window: its frames are on screen from now on.
  char script[sizeof kOnScreenScript + 16];
  std::snprintf(script, sizeof script, kOnScreenScript, page);
  untold_page_.reset();
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageCover::drop_rows() {
  if (rows_) cairo_surface_destroy(rows_);
  rows_ = nullptr;
}

void PageCover::on_page_drawn(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* self = static_cast<PageCover*>(data);
  if (self->page_drawn_) self->page_drawn_();
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  self->untold_page_ = jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
  self->looks_ = 0;
  // Rows copied before the message are looked at for no page.
  self->drop_rows();
  self->covered_ = false;
  // Drawn even when nothing of the page changes, so the page hears it is on screen; a hidden
  // window draws, and tells, when it is next shown.
  if (self->view_) gtk_widget_queue_draw(self->view_);
}

}  // namespace shell::gtk
