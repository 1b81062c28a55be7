#include "config/generated_context.h"

#include <optional>

#include "config/content_security_policy.h"
#include "config/page_server.h"
#include "config/permission_grant.h"
#include "config/program_icons.h"

namespace config {
namespace {

constexpr std::optional<std::uint32_t> read_number(std::string_view& text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  if (text.front() == '0' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') return std::nullopt;
  std::uint64_t value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text.front() - '0');
    if (value > UINT32_MAX) return std::nullopt;
    text.remove_prefix(1);
  }
  return static_cast<std::uint32_t>(value);
}

// "major.minor.patch" without pre-release or build parts, which the program's version never has.
constexpr std::optional<SemanticVersion> parse_version(std::string_view text) {
  SemanticVersion version;
  std::uint32_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    auto number = read_number(text);
    if (!number) return std::nullopt;
    *parts[i] = *number;
  }
  if (!text.empty()) return std::nullopt;
  return version;
}

// An http address with a host and a port, as the development server's address must be.
constexpr bool is_http_origin(std::string_view text) {
  constexpr std::string_view scheme = "http://";
  if (!text.starts_with(scheme)) return false;
  text.remove_prefix(scheme.size());
  std::size_t colon = text.rfind(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  std::string_view port = text.substr(colon + 1);
  auto number = read_number(port);
  return number && port.empty() && *number > 0 && *number < 65536;
}

// The two values the context parses are checked here, so a bad edit fails the build, not the start.
static_assert(parse_version(kVersion).has_value());
static_assert(is_http_origin(kDevelopmentServerAddress) && is_http_origin(kDevelopmentServerHostAddress));

shell::WindowConfig main_window() {
  shell::WindowConfig window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(kProductName);
  // The width is the docked width for the default panel width (345 + 16); set-up docks the window
  // and replaces both sizes before it is first shown.
  window.width = 361;
  window.height = 800;
  window.x = std::nullopt;
  window.y = std::nullopt;
  window.center = false;
  window.visible = false;
  window.transparent = true;
  window.decorations = false;
  window.shadow = false;
  window.resizable = false;
  window.minimizable = false;
  window.maximizable = true;
  window.closable = true;
  window.focus = true;
  window.focusable = true;
  window.always_on_top = false;
  window.skip_taskbar = false;
  // Off so that drags from other programs reach the page as ordinary drag-and-drop data.
  window.drag_drop_enabled = false;
  window.devtools = false;
  window.zoom_hotkeys_enabled = false;
  window.incognito = false;
  return window;
}

}  // namespace

PackageInfo package_info() {
  return PackageInfo{kProductName, *parse_version(kVersion), "Quorvellian", "app"};
}

shell::Context generated_context() {
  shell::Context context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kBundleIdentifier);
  context.windows.push_back(main_window());
  context.open_pattern = std::string(kOpenPattern);

  std::span<const std::uint8_t> icon = default_window_icon_rgba();
  context.default_window_icon = shell::Image{16, 16, std::vector<std::uint8_t>(icon.begin(), icon.end())};

  context.serve_page = [policy = configured_content_security_policy()](const shell::PageRequest& request) {
    return serve_page(packaged_front_end(), policy, request);
  };
  context.permission_allows = [](std::string_view window_label, std::string_view operation) {
    return permission_allows(window_label, operation);
  };
  return context;
}

}  // namespace config
