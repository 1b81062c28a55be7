/* The yardstick of the start-up benchmark: the least a GTK3 + WebKitGTK 4.1 program needs to show
 * a docked panel. An undecorated, transparent 361x1080 window at the right edge of the screen,
 * created hidden, loads a tiny page from its own custom scheme into a web view with a persistent
 * data store, and is shown when the page's first script runs. It records the same milestones in the
 * same form as the program does when OMBRELUTE_STARTUP_TRACE names a file:
 * "<milestone> main <CLOCK_MONOTONIC nanoseconds>" for "first-script" and "window-shown".
 *
 * With OMBRELUTE_BASELINE_PAGES naming a folder it serves that folder's files instead of the tiny
 * page and is shown when the page posts to the "ombreluteReady" handler, as the program is shown
 * when its page reports ready: the floor pages in bench/startup_floor/ measure what a page costs
 * before any of the program's own code. */

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>baseline</title></head>"
    "<body style=\"margin:0;background:transparent;font:14px sans-serif\">"
    "<div style=\"margin:160px 8px;height:760px;background:#fff;border-radius:12px\">Today</div>"
    "</body></html>";

static GtkWidget* window;
static gboolean shown;
static gboolean mapped;

static void trace(const char* milestone) {
  const char* path = g_getenv("OMBRELUTE_STARTUP_TRACE");
  if (!path || !*path) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  FILE* file = fopen(path, "a");
  if (!file) return;
  fprintf(file, "%s main %lld\n", milestone, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fclose(file);
}

static void show_window(void) { gtk_widget_show_all(window); }

static void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static const char* type_of(const char* path) {
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".woff2")) return "font/woff2";
  return "text/html";
}

/* Serves a file of the pages folder; a path that climbs out of it is answered as missing. */
static void on_folder_request(WebKitURISchemeRequest* request, gpointer folder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || !*path || strcmp(path, "/") == 0) path = "/index.html";
  gchar* contents = NULL;
  gsize size = 0;
  gchar* file = strstr(path, "..") ? NULL : g_build_filename((const char*)folder, path, NULL);
  if (!file || !g_file_get_contents(file, &contents, &size, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type_of(path));
  g_object_unref(stream);
  g_free(file);
}

static void on_page_ready(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  (void)content;
  (void)result;
  (void)data;
  show_window();
}

static void on_first_script(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  (void)content;
  (void)result;
  if (shown) return;
  shown = TRUE;
  trace("first-script");
  if (!data) show_window();
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  if (!mapped) trace("window-shown");
  mapped = TRUE;
  return FALSE;
}

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  char* storage = g_build_filename(g_get_user_data_dir(), "ombrelute-startup-baseline", "webview", NULL);
  char* cache = g_build_filename(storage, "cache", NULL);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", storage, "base-cache-directory", cache, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_free(cache);
  g_free(storage);
  const char* pages = g_getenv("OMBRELUTE_BASELINE_PAGES");
  if (pages && *pages) {
    webkit_web_context_register_uri_scheme(context, "baseline", on_folder_request, (gpointer)pages, NULL);
  } else {
    pages = NULL;
    webkit_web_context_register_uri_scheme(context, "baseline", on_page_request, NULL, NULL);
  }
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "baseline");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ombreluteStartup");
  g_signal_connect(content, "script-message-received::ombreluteStartup", G_CALLBACK(on_first_script),
                   (gpointer)pages);
  if (pages) {
    webkit_user_content_manager_register_script_message_handler(content, "ombreluteReady");
    g_signal_connect(content, "script-message-received::ombreluteReady", G_CALLBACK(on_page_ready), NULL);
  }
  WebKitUserScript* probe = webkit_user_script_new("window.webkit.messageHandlers.ombreluteStartup.postMessage(0);",
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (visual) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 361, 1080);
  GdkRectangle area = {0, 0, 1920, 1080};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(GTK_WINDOW(window), area.x + area.width - 361, area.y);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_realize(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "baseline://localhost/");

  gtk_main();
  return 0;
}
