#include "shell/gtk/file_drop_capture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* kUrisKey = "ombrelute-dropped-uris";
constexpr const char* kWaitingDropKey = "ombrelute-drop-waiting-for-uris";

struct Capture {
  std::weak_ptr<Shell> shell;
  std::string label;
};

// A drop the shell took before the drag's list of files had come: where and when it was made.
struct WaitingDrop {
  Capture* capture;
  gint x = 0;
  gint y = 0;
  guint time = 0;
};

bool is_local_host(const char* host) {
  return host == nullptr || *host == '\0' || std::strcmp(host, "localhost") == 0 ||
         std::strcmp(host, g_get_host_name()) == 0;
}

// The media type a page would see for a file of this name; empty when nothing is known.
std::string type_of(const std::string& path) {
  gboolean uncertain = FALSE;
  char* content_type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  std::string type;
  if (content_type && !uncertain) {
    if (char* mime = g_content_type_get_mime_type(content_type)) {
      type = mime;
      g_free(mime);
    }
  }
  g_free(content_type);
  return type == "application/octet-stream" ? std::string() : type;
}

// The list's lines without their line ends and blanks around them; comments and empty lines
// are no entries.
template <typename Entry>
void for_each_entry(std::string_view list, Entry entry) {
  while (!list.empty()) {
    std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    entry(line);
  }
}

bool starts_with_file_scheme(std::string_view uri) {
  return uri.size() >= 5 && g_ascii_strncasecmp(uri.data(), "file:", 5) == 0;
}

const DroppedUris* dropped_of(GdkDragContext* context) {
  return static_cast<const DroppedUris*>(g_object_get_data(G_OBJECT(context), kUrisKey));
}

bool carries_local_files(GdkDragContext* context) {
  const DroppedUris* dropped = dropped_of(context);
  return dropped && !dropped->paths.empty();
}

bool offers_uri_list(GdkDragContext* context) {
  return g_list_find(gdk_drag_context_list_targets(context), gdk_atom_intern_static_string("text/uri-list")) != nullptr;
}

// Hands the drop of local files to the page at (x, y) and tells the drag's source, once the page
// has answered, whether a drop zone took it. A drop that names no file the shell can describe is
// refused at once.
void hand_over(const Capture& capture, GdkDragContext* context, gint x, gint y, guint time) {
  auto shell = capture.shell.lock();
  const DroppedUris* dropped = dropped_of(context);
  if (!shell || !shell->host || !dropped || dropped->paths.empty()) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return;
  }
  g_object_ref(context);
  shell->host->on_file_drop(capture.label, dropped->paths, dropped->left_out, DropPoint{x, y},
                            [context, time](bool taken) {
                              gtk_drag_finish(context, taken, FALSE, time);
                              g_object_unref(context);
                            });
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer) {
  char* target = gdk_atom_name(gtk_selection_data_get_target(data));
  bool is_uri_list = target && std::strcmp(target, "text/uri-list") == 0;
  g_free(target);
  if (!is_uri_list) return;
  const guchar* bytes = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  auto* dropped = new DroppedUris(bytes && length > 0
                                      ? local_paths_of_uri_list({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)})
                                      : DroppedUris{});
  g_object_set_data_full(G_OBJECT(context), kUrisKey, dropped,
                         [](gpointer kept) { delete static_cast<DroppedUris*>(kept); });
  if (auto* waiting = static_cast<WaitingDrop*>(g_object_steal_data(G_OBJECT(context), kWaitingDropKey))) {
    hand_over(*waiting->capture, context, waiting->x, waiting->y, waiting->time);
    delete waiting;
    return;
  }
  // The source hears at once that the files are welcome, without waiting for the page's answer
  // to the drag, which a busy page gives late: a source that has had no answer when the button is
  // let go ends the drag as one without a target.
  if (!dropped->paths.empty()) gdk_drag_status(context, GDK_ACTION_COPY, time);
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (carries_local_files(context)) gdk_drag_status(context, GDK_ACTION_COPY, time);
  return FALSE;  // WebKit goes on with the drag, so the page sees it pass and zones highlight
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* capture = static_cast<Capture*>(data);
  if (carries_local_files(context)) {
    hand_over(*capture, context, x, y, time);
    return TRUE;  // WebKit's handler would hand the page a drop only when its last drag-over was taken
  }
  if (!dropped_of(context) && offers_uri_list(context)) {
    // The list of what the drag carries is still on its way (the web view asked for it as the drag
    // came in): the drop waits for it.
    g_object_set_data_full(G_OBJECT(context), kWaitingDropKey, new WaitingDrop{capture, x, y, time},
                           [](gpointer kept) { delete static_cast<WaitingDrop*>(kept); });
    return TRUE;
  }
  return FALSE;  // text and links: WebKit's
}

}  // namespace

DroppedUris local_paths_of_uri_list(std::string_view list) {
  DroppedUris dropped;
  std::size_t entries = 0;
  for_each_entry(list, [&](std::string_view uri) {
    if (entries++ >= FileDrops::kMaxEntries) {
      if (starts_with_file_scheme(uri)) ++dropped.left_out;
      return;
    }
    std::string text(uri);
    char* host = nullptr;
    char* path = g_filename_from_uri(text.c_str(), &host, nullptr);
    if (path && is_local_host(host)) dropped.paths.push_back(DroppedPath{path, type_of(path)});
    g_free(path);
    g_free(host);
  });
  return dropped;
}

void capture_file_drops(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label) {
  auto* capture = new Capture{shell, label};
  // Connected ahead of WebKit's own handlers (they run after the class handler), so a drop of
  // local files is the shell's before WebKit sees it.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drop), capture,
                        [](gpointer kept, GClosure*) { delete static_cast<Capture*>(kept); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell::gtk
