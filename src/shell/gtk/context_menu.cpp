/*
 * Cuts a web view's right-click menu down to its editing entries. `keep_editing_menu_only`
 * connects `on_context_menu` to the view's "context-menu" signal. The handler copies each item's
 * stock action and separator flag into plain entries and asks `editing_entries` for the positions
 * to keep. It then removes every other item from the menu in place. `editing_entries` works only
 * on plain entries, so it can be tested without a web view.
 */
#include "shell/gtk/context_menu.h"

namespace shell::gtk {

namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenuEntry> entries;
  // The items are recorded first, so the removals below do not change the list while it is walked,
  // and `items[index]` still matches entry `index`.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    items.push_back(item);
    entries.push_back({webkit_context_menu_item_get_stock_action(item), webkit_context_menu_item_is_separator(item) != FALSE});
  }
  const std::vector<std::size_t> kept = editing_entries(entries);
  // Returning TRUE marks the signal handled, so WebKit shows no menu at all when nothing editable
  // is left.
  if (kept.empty()) return TRUE;
  std::size_t next_kept = 0;
  // `kept` is ascending, so one cursor into it moves in step with the item index, and each item
  // whose index is not next in line is removed.
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (next_kept < kept.size() && kept[next_kept] == index) {
      ++next_kept;
      continue;
    }
    webkit_context_menu_remove(menu, items[index]);
  }
  return FALSE;
}

}  // namespace

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return true;
    default:
      return false;
  }
}

std::vector<std::size_t> editing_entries(std::span<const ContextMenuEntry> entries) {
  std::vector<std::size_t> kept;
  // A separator is kept only once a kept entry follows it, and never first.
  std::size_t separator = entries.size();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const ContextMenuEntry& entry = entries[index];
    if (entry.separator) {
      if (!kept.empty()) separator = index;
      continue;
    }
    // A non-editing entry leaves a pending separator alone. For example, in sep, CUT, sep, STOP,
    // sep, sep, SELECT_ALL, sep the kept positions are 1, 5 and 6, and the trailing separator is
    // never followed.
    if (!is_editing_action(entry.action)) continue;
    // The separator is pushed before its entry, so the positions stay ascending.
    if (separator != entries.size()) kept.push_back(separator);
    separator = entries.size();
    kept.push_back(index);
  }
  return kept;
}

void keep_editing_menu_only(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shell::gtk
