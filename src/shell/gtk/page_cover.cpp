#include "shell/gtk/page_cover.h"

#include "shell/gtk/startup_trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

constexpr char kOnScreenScript[] =
    "if (window.__ombreluteScreenToken === %d && window.__ombreluteOnScreen === false) {"
    " window.__ombreluteOnScreen = true; window.dispatchEvent(new Event('ombrelute-page-on-screen')); }";

// The window's empty background as one pixel of `format`, the way the view paints it.
std::uint32_t empty_pixel(const GdkRGBA& color, cairo_format_t format) {
  const double alpha = format == CAIRO_FORMAT_ARGB32 ? color.alpha : 1.0;
  auto channel = [&](double value) { return static_cast<std::uint32_t>(value * alpha * 255.0 + 0.5); };
  return static_cast<std::uint32_t>(alpha * 255.0 + 0.5) << 24 | channel(color.red) << 16 | channel(color.green) << 8 |
         channel(color.blue);
}

bool near(std::uint32_t pixel, std::uint32_t empty, bool with_alpha) {
  for (int shift = with_alpha ? 24 : 16; shift >= 0; shift -= 8) {
    if (std::abs(static_cast<int>(pixel >> shift & 0xff) - static_cast<int>(empty >> shift & 0xff)) > 2) return false;
  }
  return true;
}

}  // namespace

void PageCover::attach(WebKitWebView* view, WebKitUserContentManager* content, const char* const* allowed,
                       std::string label) {
  view_ = GTK_WIDGET(view);
  label_ = std::move(label);
  // After the view's own draw, so the view still takes every frame the page sends.
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), this);
  webkit_user_content_manager_register_script_message_handler(content, kDrawnMessage);
  g_signal_connect(content, "script-message-received::ombrelutePageDrawn", G_CALLBACK(on_page_drawn), this);
  WebKitUserScript* probe = webkit_user_script_new(kDrawnProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
}

void PageCover::cover() {
  untold_page_.reset();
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
    if (self->untold_page_ && self->looked_at_page(cr)) {
      // This draw puts the page's own frame in the window: its frames are on screen from now on.
      char script[sizeof kOnScreenScript + 16];
      std::snprintf(script, sizeof script, kOnScreenScript, *self->untold_page_);
      self->untold_page_.reset();
      webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(self->view_), script, -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    return FALSE;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  gdk_cairo_set_source_rgba(cr, &self->color_);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

bool PageCover::looked_at_page(cairo_t* cr) const {
  if (!startup_tracing()) return painted_page(cr);
  const long long started = monotonic_ns();
  const bool painted = painted_page(cr);
  trace_page_look(label_, started, monotonic_ns() - started, painted);
  return painted;
}

bool PageCover::painted_page(cairo_t* cr) const {
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  cairo_surface_t* image = cairo_surface_map_to_image(target, nullptr);
  const cairo_format_t format = cairo_image_surface_get_format(image);
  bool painted = false;
  if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
    const std::uint32_t empty = empty_pixel(color_, format);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < height && !painted && data; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width && !painted; ++x) painted = !near(row[x], empty, format == CAIRO_FORMAT_ARGB32);
    }
  }
  cairo_surface_unmap_image(target, image);
  return painted;
}

void PageCover::on_page_drawn(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* self = static_cast<PageCover*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  self->untold_page_ = jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
  self->covered_ = false;
  // Drawn even when nothing of the page changes, so the page hears it is on screen; a hidden
  // window draws, and tells, when it is next shown.
  if (self->view_) gtk_widget_queue_draw(self->view_);
}

}  // namespace shell::gtk
