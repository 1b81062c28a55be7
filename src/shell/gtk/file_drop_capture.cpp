#include "shell/gtk/file_drop_capture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* kUrisKey = "ombrelute-dropped-uris";

struct Capture {
  std::weak_ptr<Shell> shell;
  std::string label;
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

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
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
}

struct Settle {
  std::weak_ptr<Shell> shell;
  std::string label;
  std::uint64_t drop_id = 0;
};

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer data) {
  auto* capture = static_cast<Capture*>(data);
  auto* dropped = static_cast<DroppedUris*>(g_object_get_data(G_OBJECT(context), kUrisKey));
  auto shell = capture->shell.lock();
  if (!dropped || dropped->paths.empty() || !shell || !shell->host) return FALSE;
  auto drop_id = shell->host->on_file_drop(capture->label, dropped->paths, dropped->left_out);
  if (!drop_id) return FALSE;
  // WebKit's own handler, which runs after this one within the same signal, sends the drop event
  // to the page; the first turn of the loop after it (ahead of further input) tells the page the
  // drop has settled, so a description no drop event took is never handed to a later drop.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer kept) -> gboolean {
        auto* settle = static_cast<Settle*>(kept);
        if (auto alive = settle->shell.lock(); alive && alive->host) {
          alive->host->on_file_drop_settled(settle->label, settle->drop_id);
        }
        return G_SOURCE_REMOVE;
      },
      new Settle{capture->shell, capture->label, *drop_id}, [](gpointer kept) { delete static_cast<Settle*>(kept); });
  return FALSE;  // WebKit goes on with the drop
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
  // Connected before WebKit's own handlers run (they run after the class handler), so the
  // description reaches the page ahead of the drop event.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drop), capture,
                        [](gpointer kept, GClosure*) { delete static_cast<Capture*>(kept); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell::gtk
