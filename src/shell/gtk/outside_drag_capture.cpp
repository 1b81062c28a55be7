#include "shell/gtk/outside_drag_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "shell/html_text.h"
#include "shell/outside_drags.h"
#include "shell/utf8.h"

namespace shell::gtk {
namespace {

constexpr const char* kDragKey = "ombrelute-outside-drag";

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

// An entry that may name a local file. One holding a NUL names nothing: the conversion reads it
// as a C string, so "file:///tmp/<NUL>x" would name the folder /tmp.
bool is_file_entry(std::string_view uri) {
  return starts_with_file_scheme(uri) && uri.find('\0') == std::string_view::npos;
}

// The targets a text may come as, the ones that need no conversion first.
constexpr const char* kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
                                        "COMPOUND_TEXT"};

GdkAtom offered(GdkDragContext* context, const char* name) {
  GdkAtom atom = gdk_atom_intern(name, FALSE);
  return g_list_find(gdk_drag_context_list_targets(context), atom) ? atom : GDK_NONE;
}

std::string_view bytes_of(GtkSelectionData* data) {
  const guchar* bytes = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  if (!bytes || length <= 0) return {};
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

// The text of a drag's text target as UTF-8, capped (kMaxDragTextBytes); only a bounded prefix of
// the bytes is decoded.
std::string text_of(GtkSelectionData* data, GdkAtom target, std::string_view bytes) {
  if (target == gdk_atom_intern_static_string("UTF8_STRING") ||
      target == gdk_atom_intern_static_string("text/plain;charset=utf-8"))
    return capped_drag_text(bytes);
  if (target == gdk_atom_intern_static_string("STRING")) return latin1_drag_text(bytes);
  // The other X encodings are GTK's to convert: it is given a prefix of the cap's length, so the
  // work stays bounded whatever the source sent.
  GtkSelectionData* prefix = gtk_selection_data_copy(data);
  gtk_selection_data_set(prefix, gtk_selection_data_get_data_type(data), gtk_selection_data_get_format(data),
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(std::min(bytes.size(), kMaxDragTextBytes)));
  guchar* text = gtk_selection_data_get_text(prefix);
  gtk_selection_data_free(prefix);
  std::string capped = capped_drag_text(text ? reinterpret_cast<const char*>(text) : "");
  g_free(text);
  return capped;
}

// The pointer's point in the view, in the view's own pixels; nullopt when it cannot be read. One
// query of the display: the drop waits for no more than that.
std::optional<DropPoint> pointer_in_view(GtkWidget* view, GdkDragContext* context) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkDevice* device = gdk_drag_context_get_device(context);
  if (!window || !device || gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD) return std::nullopt;
  double x = 0;
  double y = 0;
  gdk_window_get_device_position_double(window, device, &x, &y, nullptr);
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
  return DropPoint{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

// One drag of another program over the view, kept on its context until the drag ends.
struct Drag {
  // A copy: a leave still waiting to be passed on may outlive the view and its handlers.
  Capture capture;
  GtkWidget* view = nullptr;
  OutsideDrag carried;
  GdkAtom text_target = GDK_NONE;
  GdkAtom uri_list_target = GDK_NONE;
  GdkAtom html_target = GDK_NONE;
  PageDragNews news;
  std::optional<DropPoint> at;
  guint leave_source = 0;
  // Let go: when, and how many of its data are still on their way.
  guint drop_time = 0;
  int data_waiting = 0;
};

std::uint64_t next_drag_id() {
  static std::uint64_t last = 0;
  return ++last;
}

// A drag this process started (the page's own) is WebKit's: it never yields files.
bool is_outside_drag(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

std::shared_ptr<Shell> live_shell(const Drag& drag) {
  auto shell = drag.capture.shell.lock();
  return shell && shell->host ? shell : nullptr;
}

Drag& drag_of(GdkDragContext* context, GtkWidget* view, Capture* capture, guint time) {
  if (auto* known = static_cast<Drag*>(g_object_get_data(G_OBJECT(context), kDragKey))) return *known;
  auto* drag = new Drag;
  drag->capture = *capture;
  drag->view = view;
  drag->carried.id = next_drag_id();
  for (const char* name : kTextTargets) {
    if ((drag->text_target = offered(context, name)) != GDK_NONE) break;
  }
  drag->uri_list_target = offered(context, "text/uri-list");
  drag->html_target = offered(context, "text/html");
  drag->carried.offers_text = drag->text_target != GDK_NONE;
  drag->carried.offers_uri_list = drag->uri_list_target != GDK_NONE;
  drag->carried.offers_html = drag->html_target != GDK_NONE;
  g_object_set_data_full(G_OBJECT(context), kDragKey, drag, [](gpointer kept) {
    auto* drag = static_cast<Drag*>(kept);
    if (drag->leave_source) g_source_remove(drag->leave_source);
    delete drag;
  });
  if (drag->uri_list_target != GDK_NONE) {
    drag->news.list_waiting = true;
    gtk_drag_get_data(view, context, drag->uri_list_target, time);
  }
  return *drag;
}

// `due`: what the page's news of the drag says of this moment.
void tell_page_over(Drag& drag, bool due) {
  if (!due || !drag.at || !drag.carried.offers_anything()) return;
  if (auto shell = live_shell(drag)) shell->host->on_drag_over(drag.capture.label, drag.carried, *drag.at);
}

// The drop, with all it carries, to the host; the source hears whether a zone took it.
void hand_over(GdkDragContext* context, Drag& drag) {
  auto shell = live_shell(drag);
  if (!shell || !drag.carried.offers_anything() || !drag.at) {
    gtk_drag_finish(context, FALSE, FALSE, drag.drop_time);
    return;
  }
  g_object_ref(context);
  guint time = drag.drop_time;
  shell->host->on_drop(drag.capture.label, drag.carried, *drag.at, [context, time](bool taken) {
    gtk_drag_finish(context, taken, FALSE, time);
    g_object_unref(context);
  });
}

void ask_for(GdkDragContext* context, Drag& drag, GdkAtom target) {
  if (target == GDK_NONE) return;
  ++drag.data_waiting;
  gtk_drag_get_data(drag.view, context, target, drag.drop_time);
}

// A move or the drop after a leave not yet passed on: the drag came back (or GTK's leave before
// every drop came first), so it is still the same drag to the page and the leave is dropped.
void keep_drag(Drag& drag) {
  if (!drag.leave_source) return;
  g_source_remove(drag.leave_source);
  drag.leave_source = 0;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_outside_drag(context)) return FALSE;
  Drag& drag = drag_of(context, view, static_cast<Capture*>(data), time);
  keep_drag(drag);
  // The source hears at once, at every move, that a copy is welcome wherever on the page it is:
  // whether a zone takes it is the drop's answer.
  GdkDragAction actions = gdk_drag_context_get_actions(context);
  GdkDragAction action = !drag.carried.offers_anything() ? static_cast<GdkDragAction>(0)
                         : (actions & GDK_ACTION_COPY)   ? GDK_ACTION_COPY
                         : (actions & GDK_ACTION_LINK)   ? GDK_ACTION_LINK
                                                         : static_cast<GdkDragAction>(0);
  gdk_drag_status(context, action, time);
  drag.at = DropPoint{x, y};
  tell_page_over(drag, drag.news.moved());
  return TRUE;
}

void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (!is_outside_drag(context)) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  auto* drag = static_cast<Drag*>(g_object_get_data(G_OBJECT(context), kDragKey));
  if (!drag || !drag->news.left() || drag->leave_source) return;
  // GTK sends a leave just before every drop too: the leave is passed on only when no drop
  // follows it in the same turn of the main loop.
  g_object_ref(context);
  drag->leave_source = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer kept) -> gboolean {
        auto* context = static_cast<GdkDragContext*>(kept);
        if (auto* drag = static_cast<Drag*>(g_object_get_data(G_OBJECT(context), kDragKey))) {
          drag->leave_source = 0;
          if (auto shell = live_shell(*drag)) shell->host->on_drag_leave(drag->capture.label, drag->carried.id);
        }
        return G_SOURCE_REMOVE;
      },
      context, g_object_unref);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_outside_drag(context)) return FALSE;
  Drag& drag = drag_of(context, view, static_cast<Capture*>(data), time);
  keep_drag(drag);
  if (drag.news.dropped) return TRUE;
  drag.news.dropped = true;
  drag.drop_time = time;
  // Let go where the pointer is, not where the last move the view heard was.
  drag.at = drop_point(pointer_in_view(view, context), DropPoint{x, y}, gtk_widget_get_allocated_width(view),
                       gtk_widget_get_allocated_height(view));
  if (drag.news.list_waiting) ++drag.data_waiting;  // the list asked for as the drag came in
  ask_for(context, drag, drag.text_target);
  ask_for(context, drag, drag.html_target);
  if (drag.data_waiting == 0) hand_over(context, drag);
  return TRUE;  // WebKit's handler would hand the page a drop only when its last drag-over was taken
}

void on_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer) {
  if (!is_outside_drag(context)) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  auto* drag = static_cast<Drag*>(g_object_get_data(G_OBJECT(context), kDragKey));
  if (!drag) return;
  GdkAtom target = gtk_selection_data_get_target(data);
  std::string_view bytes = bytes_of(data);
  if (target == drag->uri_list_target && drag->news.list_waiting) {
    bool due = drag->news.list_came();
    DroppedUris named = local_paths_of_uri_list(bytes);
    drag->carried.paths = std::move(named.paths);
    drag->carried.left_out = named.left_out;
    // A list naming files is never shown to the page: it would name their paths.
    if (!drag->carried.names_files()) drag->carried.uri_list = capped_drag_text(bytes);
    tell_page_over(*drag, due);
  } else if (target == drag->text_target && drag->news.dropped) {
    drag->carried.text = text_of(data, target, bytes);
  } else if (target == drag->html_target && drag->news.dropped) {
    drag->carried.html = drag_html_text(bytes);
  } else {
    return;
  }
  if (drag->news.dropped && --drag->data_waiting == 0) hand_over(context, *drag);
}

// The web view offers a page's own drag as the page set it, and any of its targets could name a
// local file. Runs after the web view's handler has set the data, for other programs and for the
// page's own zones alike.
void on_page_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  GdkAtom target = gtk_selection_data_get_target(data);
  gchar* name = gdk_atom_name(target);
  auto offer = page_drag_data(name ? name : "", bytes_of(data));
  g_free(name);
  if (!offer) return;
  if (offer->empty()) {
    gtk_selection_data_set(data, target, 8, nullptr, -1);  // refused: nothing is left to offer
  } else {
    gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(offer->data()), static_cast<gint>(offer->size()));
  }
}

// A character an address's scheme may hold: "xfile:" is another scheme, not "file:".
bool in_scheme(unsigned char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; }

bool is_css_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

int hex_value(char c) {
  return g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : -1;
}

// `text` as a reader that decodes its %-escapes once takes it, NULs (of UTF-16 text) left out.
std::string percent_decoded(std::string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (char c : text)
    if (c != '\0') ascii += c;
  std::string decoded;
  decoded.reserve(ascii.size());
  for (std::size_t at = 0; at < ascii.size(); ++at) {
    if (ascii[at] == '%' && at + 2 < ascii.size() && hex_value(ascii[at + 1]) >= 0 && hex_value(ascii[at + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(ascii[at + 1]) * 16 + hex_value(ascii[at + 2]));
      at += 2;
    } else {
      decoded += ascii[at];
    }
  }
  return decoded;
}

// `text` as a style sheet's reader takes it: "\66 " or "\000066" is 'f', an escaped line break is
// nothing, and any other escaped character is itself.
std::string css_unescaped(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      plain += text[at];
      continue;
    }
    std::size_t digits = 0;
    char32_t value = 0;
    while (digits < 6 && at + 1 + digits < text.size() && hex_value(text[at + 1 + digits]) >= 0)
      value = value * 16 + static_cast<char32_t>(hex_value(text[at + 1 + digits++]));
    if (digits == 0) {
      const char next = text[++at];
      if (next == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      if (next != '\n' && next != '\r' && next != '\f') plain += next;  // an escaped line break is nothing
      continue;
    }
    at += digits;
    append_utf8(plain, value == 0 ? 0xFFFD : value);
    // One blank after the digits ends the escape and is part of it.
    if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n') {
      at += 2;
    } else if (at + 1 < text.size() && is_css_blank(text[at + 1])) {
      ++at;
    }
  }
  return plain;
}

// Whether `text` names a "file:" address as it is, with its %-escapes decoded, or with its CSS
// escapes decoded: the readings a program may make of a text before it reads an address in it.
bool any_reading_names_file_address(std::string_view text) {
  const bool escaped = text.find('%') != std::string_view::npos;
  const bool css_escaped = text.find('\\') != std::string_view::npos;
  return names_file_address(text) || (escaped && names_file_address(percent_decoded(text))) ||
         (css_escaped && names_file_address(css_unescaped(text)));
}

// Whether an HTML reader finds a "file:" address in `html`: in a tag's attributes once their
// references are decoded; in the text, read across tags (so "fi<b></b>le:" is one word) and
// with each part apart (so "<p>a</p><p>file:" is not "afile:"); in comments, scripts and styles
// as written and decoded. A NUL, which a reader drops from a text, and UTF-16, which WebKit never
// sends, are not read: such HTML counts as naming one.
bool html_names_file_address(std::string_view html) {
  const bool utf16 = html.starts_with("\xFF\xFE") || html.starts_with("\xFE\xFF");
  if (utf16 || html.find('\0') != std::string_view::npos) return true;
  std::string joined;
  std::string apart;
  std::string decoded;
  joined.reserve(html.size());
  apart.reserve(html.size());
  bool named = false;
  for_each_html_part(html, [&](HtmlPart kind, std::string_view part) {
    if (named) return;
    decoded.clear();
    decode_html_references(part, decoded);
    if (kind == HtmlPart::text) {
      joined += decoded;
      apart += decoded;
      apart += ' ';
      return;
    }
    named = any_reading_names_file_address(decoded) || (kind == HtmlPart::other && any_reading_names_file_address(part));
  });
  // The text as a program that takes the HTML as text reads it, as it reads a text target.
  return named || any_reading_names_file_address(joined) || any_reading_names_file_address(apart);
}

// How a target of a drag the page started is read. Its name says how its readers take it; a name
// this file does not know is read every way it could be (as text and as HTML).
enum class TargetKind { text, html, uri_list, image, webkit_data, unknown };

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

TargetKind kind_of_target(std::string_view target) {
  // A media type's parameters ("; charset=utf-8") change nothing of how it is read.
  std::string_view type = target.substr(0, target.find(';'));
  while (type.ends_with(' ')) type.remove_suffix(1);
  if (same_name(type, "org.webkitgtk.WebKit.custom-pasteboard-data")) return TargetKind::webkit_data;
  if (same_name(type, "text/html")) return TargetKind::html;
  if (same_name(type, "text/uri-list")) return TargetKind::uri_list;
  // GTK offers an image's ICO form under these names too.
  if (same_name(type, "text/ico") || same_name(type, "application/ico")) return TargetKind::image;
  const bool xml = type.size() >= 4 && same_name(type.substr(type.size() - 4), "+xml");  // SVG is markup
  if (type.size() > 6 && same_name(type.substr(0, 6), "image/") && !xml) return TargetKind::image;
  if (type.size() > 5 && same_name(type.substr(0, 5), "text/")) return TargetKind::text;
  for (std::string_view name : {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "_NETSCAPE_URL"})
    if (type == name) return TargetKind::text;
  return TargetKind::unknown;
}

// Whether `text`, read as a target of `kind` is read, names a "file:" address. A list of links is
// read whole here, comments too, since it cannot be offered without its file entries.
bool text_names_file_address(TargetKind kind, std::string_view text) {
  switch (kind) {
    case TargetKind::html:
      return html_names_file_address(text);
    case TargetKind::text:
    case TargetKind::uri_list:
      return any_reading_names_file_address(text);
    default:
      return any_reading_names_file_address(text) || html_names_file_address(text);
  }
}

// Reads WebKit's own pasteboard data as WebKit's persistence coder writes it (its
// PasteboardCustomData::createSharedBuffer), numbers in the host's byte order:
//   u32 version (1) | origin | u64 n, then n times: type, its string | u64 m, then m types in order
// A string is a u32 length in characters (0xFFFFFFFF: no string), a byte (1: Latin-1, 0: UTF-16),
// then its characters. Every length and count is checked against the bytes left before it is used.
class WebKitDataReader {
 public:
  explicit WebKitDataReader(std::string_view bytes) : rest_(bytes) {}

  template <typename Number>
  bool number(Number& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }

  // Whether `count` items of at least `least` bytes each can be left.
  bool holds(std::uint64_t count, std::size_t least) const { return count <= rest_.size() / least; }

  // The next string as UTF-8 (no string reads as an empty one); a broken UTF-16 unit as U+FFFD.
  // One that outgrows the cap as UTF-8 does not read: offered alone, its target would be refused.
  bool string(std::string& text) {
    text.clear();
    std::uint32_t length = 0;
    if (!number(length)) return false;
    if (length == 0xFFFFFFFF) return true;
    std::uint8_t latin1 = 0;
    if (!number(latin1) || latin1 > 1) return false;
    const std::uint64_t size = latin1 ? length : std::uint64_t{length} * 2;
    if (size > rest_.size()) return false;
    const std::string_view characters = rest_.substr(0, size);
    rest_.remove_prefix(size);
    text.reserve(size);
    if (latin1) {
      for (char c : characters) append_utf8(text, static_cast<unsigned char>(c));
      return text.size() <= kMaxDragTextBytes;
    }
    for (std::size_t at = 0; at < size; at += 2) {
      char32_t unit = unit_at(characters, at);
      if (unit >= 0xD800 && unit < 0xDC00 && at + 2 < size) {
        const char32_t low = unit_at(characters, at + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          at += 2;
        }
      }
      append_utf8(text, unit);  // a lone surrogate goes in as U+FFFD
    }
    return text.size() <= kMaxDragTextBytes;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  static char32_t unit_at(std::string_view bytes, std::size_t at) {
    std::uint16_t unit = 0;
    std::memcpy(&unit, bytes.data() + at, sizeof unit);
    return unit;
  }

  std::string_view rest_;
};

// Whether WebKit's own pasteboard data names a "file:" address: each string it holds read as a
// target of its type would be (a WebKit receiver hands a page of the same origin what the page
// set, its HTML as written), the origin and the types' names as text. Data that does not read as
// that form counts as naming one. One pass.
bool webkit_data_names_file_address(std::string_view data) {
  WebKitDataReader reader(data);
  std::uint32_t version = 0;
  std::string origin;
  if (!reader.number(version) || version > 1 || !reader.string(origin) || any_reading_names_file_address(origin)) return true;
  std::string type;
  std::string text;
  std::uint64_t count = 0;
  if (!reader.number(count) || !reader.holds(count, 8)) return true;  // a pair takes two lengths at least
  for (; count > 0; --count) {
    if (!reader.string(type) || !reader.string(text)) return true;
    if (any_reading_names_file_address(type)) return true;
    // A string is no image's bytes, whatever its type says.
    const TargetKind kind = kind_of_target(type);
    if (text_names_file_address(kind == TargetKind::image ? TargetKind::unknown : kind, text)) return true;
  }
  if (!reader.number(count) || !reader.holds(count, 4)) return true;
  for (; count > 0; --count)
    if (!reader.string(type) || any_reading_names_file_address(type)) return true;
  return !reader.at_end();
}

}  // namespace

bool PageDragNews::moved() {
  over_view = true;
  if (list_waiting) return false;
  page_told = true;
  return true;
}

bool PageDragNews::list_came() {
  list_waiting = false;
  if (!over_view || dropped) return false;
  page_told = true;
  return true;
}

bool PageDragNews::left() {
  bool due = page_told;
  over_view = false;
  page_told = false;
  return due;
}

std::string drag_html_text(std::string_view bytes) {
  bool little = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
  bool big = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF;
  if (!little && !big) return capped_drag_text(bytes);
  // At most the cap's length in bytes after the mark is decoded, about a million units: the text may
  // come out as 1 MiB (ASCII) where the source sent more, and fills the cap only where most units
  // take three bytes in UTF-8. A pair cut at the end is left out.
  std::string_view units = bytes.substr(2, std::min(bytes.size() - 2, kMaxDragTextBytes) & ~std::size_t{1});
  const char* from = little ? "UTF-16LE" : "UTF-16BE";
  gsize read = 0;
  gsize written = 0;
  char* converted = g_convert(units.data(), static_cast<gssize>(units.size()), "UTF-8", from, &read, &written, nullptr);
  // A broken unit ends the text there: what came before it is kept.
  if (!converted && read > 0) converted = g_convert(units.data(), static_cast<gssize>(read), "UTF-8", from, nullptr, &written, nullptr);
  std::string text = converted ? capped_drag_text({converted, written}) : std::string();
  g_free(converted);
  return text;
}

std::string latin1_drag_text(std::string_view bytes) {
  // Each byte is one character of one or two bytes of UTF-8: a prefix of the cap's length is all
  // that can show.
  bytes = bytes.substr(0, std::min(bytes.size(), kMaxDragTextBytes));
  std::string text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      text += byte;
    } else {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return capped_drag_text(text);
}

std::string uri_list_without_files(std::string_view list) {
  std::string kept;
  for_each_entry(list, [&](std::string_view uri) {
    if (any_reading_names_file_address(uri)) return;
    kept.append(uri);
    kept.append("\r\n");
  });
  return kept;
}

bool names_file_address(std::string_view bytes) {
  constexpr std::string_view kScheme = "file:";
  // What a reader skips inside an address: NULs of UTF-16 text, tabs and line breaks.
  auto skipped = [](char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r'; };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // The byte before counts as it is: a NUL, a tab or a line break is a boundary too.
    if ((bytes[at] | 0x20) != 'f' || (at > 0 && in_scheme(static_cast<unsigned char>(bytes[at - 1])))) continue;
    // The rest of "file:". No "f" lies in what is skipped or matched, so the next look starts at
    // the byte that broke the match: one pass.
    std::size_t matched = 1;
    std::size_t next = at + 1;
    for (; next < bytes.size() && matched < kScheme.size(); ++next) {
      if (skipped(bytes[next])) continue;
      if (g_ascii_tolower(bytes[next]) != kScheme[matched]) break;
      ++matched;
    }
    if (matched == kScheme.size()) {
      // A blank after it ("the file: report.txt") leaves no path a program has; the end of the
      // text leaves "/".
      std::size_t after = next;
      while (after < bytes.size() && skipped(bytes[after])) ++after;
      const std::string_view rest = bytes.substr(after);
      if (!rest.starts_with(' ') && !rest.starts_with("\xC2\xA0") && !rest.starts_with('\xA0')) return true;
    }
    at = next - 1;
  }
  return false;
}

std::optional<std::string> page_drag_data(std::string_view target, std::string_view data) {
  const TargetKind kind = kind_of_target(target);
  // An image's bytes name no address to the image's reader, and they go out unread: their size
  // costs the main thread nothing.
  if (kind == TargetKind::image) return std::nullopt;
  if (data.size() > kMaxDragTextBytes) return std::string();
  if (kind == TargetKind::uri_list) return uri_list_without_files(data);
  const bool named = kind == TargetKind::webkit_data ? webkit_data_names_file_address(data) : text_names_file_address(kind, data);
  return named ? std::optional<std::string>(std::string()) : std::nullopt;
}

DroppedUris local_paths_of_uri_list(std::string_view list) {
  DroppedUris dropped;
  std::size_t entries = 0;
  for_each_entry(list, [&](std::string_view uri) {
    if (entries++ >= FileDrops::kMaxEntries) {
      if (is_file_entry(uri)) ++dropped.left_out;
      return;
    }
    if (!is_file_entry(uri)) return;
    std::string text(uri);
    char* host = nullptr;
    char* path = g_filename_from_uri(text.c_str(), &host, nullptr);
    if (path && is_local_host(host)) dropped.paths.push_back(DroppedPath{path, type_of(path)});
    g_free(path);
    g_free(host);
  });
  return dropped;
}

void capture_outside_drags(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label) {
  auto* capture = new Capture{shell, label};
  // Connected ahead of WebKit's own handlers (they run after these), so a drag of another program
  // is the shell's before WebKit sees it: the boolean signals end at a TRUE answer, the others are
  // stopped.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), capture);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), capture);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), capture);
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drop), capture,
                        [](gpointer kept, GClosure*) { delete static_cast<Capture*>(kept); },
                        static_cast<GConnectFlags>(0));
  // The view is the source of a drag only when the page started it.
  g_signal_connect_after(view, "drag-data-get", G_CALLBACK(on_page_drag_data_get), nullptr);
}

}  // namespace shell::gtk
