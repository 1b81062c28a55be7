/* A drag source for the end-to-end tests: a small window that offers, when dragged from, either
 * local files (as text/uri-list), a text with its HTML, or a link (an address as text/uri-list and
 * as text/plain, as a browser's address bar gives it). It prints "ready <x> <y>", the screen
 * point to press on, once it is shown, and ends when the drag ends. The test moves the pointer
 * with xdotool, as a user dragging from a file manager or a browser would. At the end of the drag
 * it prints what it was told: "drag-failed <result>" (GtkDragResult's nick) when the drag failed,
 * then "drag-end succeeded=<0|1>", whether the target reported the drop as taken.
 *
 *   ombrelute_drag_source [--at <x> <y>] --files <path>...
 *   ombrelute_drag_source [--at <x> <y>] --text <plain text> <html>
 *   ombrelute_drag_source [--at <x> <y>] --link <address>
 *
 * The window stands at 20,20 unless --at places it elsewhere (two sources shown at once).
 *
 *   ombrelute_drag_source [--at <x> <y>] --receive
 *
 * makes it a drop target instead, for a drag the program under test starts: it takes the drag
 * wherever it is, and at a drop it prints "offered <target>..." and asks for every target offered,
 * printing "received <target> <length> <data in hex>" for each (length -1: refused; of data over
 * 1 MiB, such as an image's, only its first 1 MiB is shown), then "drop-done", and ends a little
 * later.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char** uris = NULL;
static const char* plain = NULL;
static const char* html = NULL;
static const char* address = NULL;

enum { TARGET_URIS, TARGET_HTML, TARGET_TEXT };

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                        gpointer user_data) {
  (void)widget, (void)context, (void)time, (void)user_data;
  if (info == TARGET_URIS) {
    gtk_selection_data_set_uris(data, uris);
  } else if (info == TARGET_HTML) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)html, (gint)strlen(html));
  } else {
    gtk_selection_data_set_text(data, plain, -1);
  }
}

static guint idle_end = 0;
static int receiving = 0;
static int data_waiting = 0;

static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user_data) {
  (void)widget, (void)x, (void)y, (void)user_data;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

static void drop_done(GdkDragContext* context, gboolean taken, guint time) {
  printf("drop-done\n");
  fflush(stdout);
  gtk_drag_finish(context, taken, FALSE, time);
  g_timeout_add(1500, (GSourceFunc)gtk_main_quit, NULL);
}

static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user_data) {
  (void)x, (void)y, (void)user_data;
  GString* names = g_string_new("offered");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(target->data));
    g_string_append_printf(names, " %s", name);
    g_free(name);
  }
  printf("%s\n", names->str);
  fflush(stdout);
  g_string_free(names, TRUE);
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    ++data_waiting;
    gtk_drag_get_data(widget, context, GDK_POINTER_TO_ATOM(target->data), time);
  }
  if (data_waiting == 0) drop_done(context, FALSE, time);
  return TRUE;
}

static void on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                             guint info, guint time, gpointer user_data) {
  (void)widget, (void)x, (void)y, (void)info, (void)user_data;
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  gint length = gtk_selection_data_get_length(data);
  GString* shown = g_string_new(NULL);
  const guchar* bytes = gtk_selection_data_get_data(data);
  for (gint i = 0; bytes && i < length && i < (1 << 20); ++i) g_string_append_printf(shown, "%02x", bytes[i]);
  printf("received %s %d %s\n", target, length, shown->str);
  fflush(stdout);
  g_string_free(shown, TRUE);
  g_free(target);
  if (--data_waiting == 0) drop_done(context, TRUE, time);
}

static void on_drag_begin(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  /* A drag held as long as the test needs is not cut short. */
  if (idle_end) g_source_remove(idle_end);
  idle_end = 0;
}

static gboolean on_drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  GEnumClass* results = g_type_class_ref(GTK_TYPE_DRAG_RESULT);
  GEnumValue* value = g_enum_get_value(results, result);
  printf("drag-failed %s\n", value ? value->value_nick : "unknown");
  g_type_class_unref(results);
  fflush(stdout);
  return FALSE;
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)user_data;
  printf("drag-end succeeded=%d\n", gdk_drag_drop_succeeded(context) ? 1 : 0);
  fflush(stdout);
  /* Give the target its time to ask for the data before the source goes away. */
  g_timeout_add(1500, (GSourceFunc)gtk_main_quit, NULL);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user_data) {
  (void)event, (void)user_data;
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  printf("ready %d %d\n", x + 40, y + 40);
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int at_x = 20, at_y = 20;
  if (argc >= 4 && strcmp(argv[1], "--at") == 0) {
    at_x = atoi(argv[2]);
    at_y = atoi(argv[3]);
    argv[3] = argv[0];
    argv += 3;
    argc -= 3;
  }
  if (argc >= 3 && strcmp(argv[1], "--files") == 0) {
    uris = g_new0(char*, argc - 1);
    for (int i = 2; i < argc; ++i) {
      GFile* file = g_file_new_for_path(argv[i]);
      uris[i - 2] = g_file_get_uri(file);
      g_object_unref(file);
    }
  } else if (argc == 4 && strcmp(argv[1], "--text") == 0) {
    plain = argv[2];
    html = argv[3];
  } else if (argc == 2 && strcmp(argv[1], "--receive") == 0) {
    receiving = 1;
  } else if (argc == 3 && strcmp(argv[1], "--link") == 0) {
    address = argv[2];
    plain = argv[2];
    uris = g_new0(char*, 2);
    uris[0] = g_strdup(argv[2]);
  } else {
    fprintf(stderr, "usage: %s --files <path>... | --text <plain> <html> | --link <address> | --receive\n", argv[0]);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 80);
  gtk_window_move(GTK_WINDOW(window), at_x, at_y);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(receiving ? "drop here" : address ? "link" : uris ? "files" : "text"));
  if (receiving) {
    gtk_drag_dest_set(box, 0, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
    g_signal_connect(box, "drag-motion", G_CALLBACK(on_drag_motion), NULL);
    g_signal_connect(box, "drag-drop", G_CALLBACK(on_drag_drop), NULL);
    g_signal_connect(box, "drag-data-received", G_CALLBACK(on_data_received), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_timeout_add_seconds(60, (GSourceFunc)gtk_main_quit, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
  }

  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  if (uris) gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, TARGET_URIS);
  if (address) {
    gtk_target_list_add_text_targets(targets, TARGET_TEXT);
  } else if (!uris) {
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/html"), 0, TARGET_HTML);
    gtk_target_list_add_text_targets(targets, TARGET_TEXT);
  }
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* Without a drag the helper ends on its own, so a failed test leaves nothing behind. */
  idle_end = g_timeout_add_seconds(30, (GSourceFunc)gtk_main_quit, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
