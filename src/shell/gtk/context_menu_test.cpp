// A window's right-click menu keeps only its editing entries: a page's menu (Back, Forward, Stop,
// Reload) and a link's or an image's show nothing, a text field keeps everything it edits with,
// and separators stay only between two kept groups.

#include "shell/gtk/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::gtk {
namespace {

// For a separator, `editing_entries` reads only the flag and never the action.
constexpr ContextMenuEntry kSeparator{WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, true};
constexpr ContextMenuEntry action(WebKitContextMenuAction stock) { return {stock, false}; }

TEST(ContextMenu, KeepsOnlyEditingEntries) {
  struct Case {
    const char* what;
    std::vector<ContextMenuEntry> menu;
    std::vector<std::size_t> kept;
  };
  // In "a misspelt word", separator 5 is still pending when FONT_MENU at 6 is skipped. Separator 7
  // then overwrites it, and PASTE at 8 brings in 7 and 8. In "a selection in a page", separator 1
  // is dropped because nothing is kept yet. Separator 3 waits past RELOAD and is replaced by 5,
  // which no kept entry follows, so only 2 stays.
  const Case cases[] = {
      {"a page",
       {action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), action(WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD),
        action(WEBKIT_CONTEXT_MENU_ACTION_STOP), action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD), kSeparator,
        action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)},
       {}},
      {"a link and an image",
       {action(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK), action(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW),
        action(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK), action(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD),
        kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW),
        action(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK), action(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD),
        action(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD)},
       {}},
      {"a text field",
       {action(WEBKIT_CONTEXT_MENU_ACTION_CUT), action(WEBKIT_CONTEXT_MENU_ACTION_COPY), action(WEBKIT_CONTEXT_MENU_ACTION_PASTE),
        action(WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT), action(WEBKIT_CONTEXT_MENU_ACTION_DELETE), kSeparator,
        action(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL), kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI),
        action(WEBKIT_CONTEXT_MENU_ACTION_UNICODE), action(WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS)},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"a misspelt word",
       {action(WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS), action(WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS), kSeparator,
        action(WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING), action(WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING), kSeparator,
        action(WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU), kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_PASTE)},
       {0, 1, 2, 3, 4, 7, 8}},
      {"no guesses", {action(WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND)}, {0}},
      {"a selection in a page, between page entries",
       {action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_COPY), kSeparator,
        action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD), kSeparator},
       {2}},
      {"separators around removed groups",
       {kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_CUT), kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_STOP), kSeparator,
        kSeparator, action(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL), kSeparator},
       {1, 5, 6}},
      {"media and custom entries",
       {action(WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY), action(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK),
        action(WEBKIT_CONTEXT_MENU_ACTION_CUSTOM), action(WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION)},
       {}},
  };
  for (const auto& c : cases) {
    // The case's `what` text names the failing menu in the test output.
    EXPECT_EQ(editing_entries(c.menu), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace shell::gtk
