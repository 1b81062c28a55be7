#pragma once
// The generated context: everything the shell needs to build the application, built once at
// start (on the configuration thread) and never changed afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// An RGBA image, 4 bytes a pixel, rows top to bottom, alpha not premultiplied.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The longest label a window made by a page may have. A page is named by its window's label, ":"
// and its serial in records that outlive it, and those names are read back under a bound of 128
// bytes: the label leaves room for the serial's 20 digits.
inline constexpr std::size_t kMaxWindowLabelBytes = 107;

// Settings of one window, in logical (CSS) pixels where they are sizes.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // a page of our own origin, or a path under it
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;
  bool center = false;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool devtools = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

// A request for a packaged page file, as the page-serving layer sees it.
struct PageRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string path;    // the request path, percent-encoded as received, without the query
};

struct PageResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;                             // empty for HEAD
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // bundle identifier
  std::vector<WindowConfig> windows;
  // The whole-address pattern of the shell-open extension (ECMAScript syntax, matched whole).
  std::string open_pattern;
  // The icon given to every window created without one of its own.
  Image default_window_icon;
  // Answers a request of our page origin (app://localhost) from the packaged front end.
  std::function<PageResponse(const PageRequest&)> serve_page;
  // True when the window `window_label` may call the built-in operation `operation`
  // ("plugin:<facility>|<operation>"). Our own commands never ask it.
  std::function<bool(std::string_view window_label, std::string_view operation)> permission_allows;
};

}  // namespace shell
