#pragma once
// The real back end: GTK 3 windows with WebKitGTK web views on X11.

#include <memory>
#include <string>

#include "shell/app.h"

namespace shell {

struct GtkOptions {
  // Lets WebKitWebDriver drive the program: every web view is made controllable by automation and
  // an automation session gets the program's own windows.
  bool automation = false;
  // The local data folder; the web views keep their storage in its "webview" folder. Empty:
  // $XDG_DATA_HOME/<identifier> (~/.local/share when unset or not absolute).
  std::string data_folder;
};

// The name under which an automation session knows the program; WebDriver capabilities ask for
// it as their browserName.
inline constexpr const char* kAutomationBrowserName = "ombrelute";

BackendPtr make_gtk_backend(GtkOptions options);

}  // namespace shell
