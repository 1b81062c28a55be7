#pragma once
// The web view's own right-click menu, cut down to editing. Its page entries (Back, Forward, Stop,
// Reload, link, image and media actions) would walk the page's history or load it again, which
// ends the work a page is running; no window of ours offers them. In a text field or over a
// selection the editing entries stay.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <span>
#include <vector>

namespace shell::gtk {

// One entry of a proposed menu: its stock action, or a separator.
struct ContextMenuEntry {
  WebKitContextMenuAction action = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  bool separator = false;
};

// True for the actions a text field or a selection offers: cut, copy, paste (also as plain text),
// delete, select all, the spelling entries, input methods and character insertion.
bool is_editing_action(WebKitContextMenuAction action);

// The positions of the entries a menu keeps, in order: its editing actions, and one separator
// wherever a separator stood between two kept groups.
std::vector<std::size_t> editing_entries(std::span<const ContextMenuEntry> entries);

// Cuts every menu `view` proposes down to its editing entries, and shows none when none is left.
void keep_editing_menu_only(WebKitWebView* view);

}  // namespace shell::gtk
