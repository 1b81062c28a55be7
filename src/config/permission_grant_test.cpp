// Proves the grant holds exactly the operations both windows need: the catalogue's shape, the
// operations each window may and may not call, and that no other window label gets any of them.

#include "config/permission_grant.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace config {
namespace {

// Returns the text between the first ':' and the first '|': "plugin:window|show" gives "window".
// It relies on the form the catalogue test checks.
std::string facility_of(std::string_view name) {
  std::size_t colon = name.find(':');
  return std::string(name.substr(colon + 1, name.find('|') - colon - 1));
}

// Each entry must have the plugin:<facility>|<operation> form and a name of its own. The number of
// facilities seen must equal kBuiltInFacilities' size, and a facility absent from the catalogue
// reads as zero counts. The totals 174 and 108 are the sums of the table's known and granted
// columns.
TEST(BuiltInOperations, CatalogueHasItsFacilitiesAndCounts) {
  struct Count {
    std::size_t known;
    std::size_t granted;
  };
  const std::map<std::string, Count> expected = {
      {"app", {14, 7}},      {"event", {4, 4}},   {"window", {76, 37}},   {"webview", {18, 5}},
      {"path", {8, 8}},      {"image", {5, 5}},   {"resources", {1, 1}},  {"menu", {22, 22}},
      {"tray", {11, 11}},    {"opener", {5, 1}},  {"autostart", {3, 3}},  {"global-shortcut", {5, 3}},
      {"log", {1, 0}},       {"drop", {1, 1}},
  };
  std::map<std::string, Count> counted;
  std::set<std::string_view> names;
  const std::regex form(R"(plugin:[a-z-]+\|[a-z_]+)");
  for (const BuiltInOperation& operation : kBuiltInOperations) {
    EXPECT_TRUE(std::regex_match(operation.name.begin(), operation.name.end(), form)) << operation.name;
    EXPECT_TRUE(names.insert(operation.name).second) << "named twice: " << operation.name;
    Count& count = counted[facility_of(operation.name)];
    ++count.known;
    if (operation.granted) ++count.granted;
  }
  ASSERT_EQ(counted.size(), kBuiltInFacilities.size());
  for (const auto& [facility, count] : expected) {
    EXPECT_EQ(counted[facility].known, count.known) << facility;
    EXPECT_EQ(counted[facility].granted, count.granted) << facility;
  }
  EXPECT_EQ(kBuiltInOperations.size(), 174u);
  EXPECT_EQ(std::count_if(kBuiltInOperations.begin(), kBuiltInOperations.end(),
                          [](const BuiltInOperation& operation) { return operation.granted; }),
            108);
}

// log is never granted, every operation in the default set is granted, and no global-shortcut
// operation is in the default set, so its three grants are listed ones.
TEST(BuiltInOperations, GrantIsTheDefaultSetsPlusTheListedOperations) {
  for (const BuiltInOperation& operation : kBuiltInOperations) {
    std::string facility = facility_of(operation.name);
    if (facility == "log") {
      EXPECT_FALSE(operation.granted) << operation.name;
    } else if (operation.in_default_set) {
      EXPECT_TRUE(operation.granted) << operation.name;
    }
    if (facility == "global-shortcut") {
      EXPECT_FALSE(operation.in_default_set) << operation.name;
    }
  }
}

// Both window labels are checked against the same list, since every granted operation goes to
// both.
TEST(PermissionGrant, BothWindowsMayCallTheGrantedOperations) {
  const char* granted[] = {
      "plugin:window|get_all_windows",     "plugin:window|outer_size",
      "plugin:window|inner_size",          "plugin:window|current_monitor",
      "plugin:window|is_focused",          "plugin:window|is_visible",
      "plugin:window|show",                "plugin:window|set_focus",
      "plugin:window|maximize",            "plugin:window|unmaximize",
      "plugin:window|start_dragging",      "plugin:window|internal_toggle_maximize",
      "plugin:window|set_ignore_cursor_events", "plugin:window|set_decorations",
      "plugin:window|set_shadow",          "plugin:webview|create_webview_window",
      "plugin:webview|internal_toggle_devtools", "plugin:event|emit",
      "plugin:event|listen",               "plugin:event|unlisten",
      "plugin:global-shortcut|register",   "plugin:global-shortcut|unregister",
      "plugin:autostart|enable",           "plugin:autostart|disable",
      "plugin:autostart|is_enabled",       "plugin:opener|open_url",
      "plugin:app|version",                "plugin:menu|popup",
  };
  for (std::string_view window : {"main", "integrated-board"}) {
    for (const char* operation : granted) EXPECT_TRUE(permission_allows(window, operation)) << window << " " << operation;
  }
}

// Besides catalogue entries left ungranted, the list holds a name the catalogue lacks, a bare
// command name without the plugin form, and the empty name; all are refused in both windows.
TEST(PermissionGrant, RefusesOperationsOutsideTheGrant) {
  const char* refused[] = {
      "plugin:window|hide",           "plugin:window|set_size",
      "plugin:window|set_position",   "plugin:window|set_always_on_top",
      "plugin:window|center",         "plugin:window|destroy",
      "plugin:window|toggle_maximize", "plugin:window|set_title",
      "plugin:global-shortcut|unregister_all", "plugin:global-shortcut|register_all",
      "plugin:opener|execute",        "plugin:opener|spawn",
      "plugin:log|log",               "plugin:app|default_window_icon",
      "plugin:app|app_hide",          "plugin:webview|webview_close",
      "plugin:window|no_such_operation", "resize_ombrelute",
      "",
  };
  for (std::string_view window : {"main", "integrated-board"}) {
    for (const char* operation : refused) EXPECT_FALSE(permission_allows(window, operation)) << window << " " << operation;
  }
}

// Labels are compared exactly: a case change, a trailing space, a suffix, a wildcard or an empty
// label gets no operation.
TEST(PermissionGrant, OtherWindowLabelsGetNothing) {
  for (std::string_view window : {"settings", "", "Main", "main ", "integrated-board-2", "*"}) {
    EXPECT_FALSE(permission_allows(window, "plugin:window|show")) << window;
    EXPECT_FALSE(permission_allows(window, "plugin:event|emit")) << window;
  }
}

}  // namespace
}  // namespace config
