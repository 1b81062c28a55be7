#include "shell/gtk/page_cover.h"

#include <cstdio>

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

}  // namespace

void PageCover::attach(WebKitWebView* view, WebKitUserContentManager* content, const char* const* allowed) {
  view_ = GTK_WIDGET(view);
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
    if (self->untold_page_) {
      // This draw reaches the window: the page's frames are on screen from now on.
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
