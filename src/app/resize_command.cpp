/*
 * Reads the command's "payload" argument into a ResizeOmbrelutePayload and then applies it to the
 * main window. The argument may be a JSON object keyed by field name or an array of six values.
 * read_fields holds the field order and the reader for each field, and read_resize_payload only
 * supplies a lookup for each shape, so both shapes pass the same checks and give the same error
 * texts. resize_ombrelute clamps the width and stores it with the target in the window guard. It
 * then either hands a minimized window to the guard's restore path or moves it to the dock
 * rectangle the guard chooses.
 */
#include "app/resize_command.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "window_guard/window_guard.h"

namespace app {

namespace {

using shell::Json;
using base::Result;

// The array form must hold exactly as many values as read_fields reads, at indices 0 to 5.
constexpr std::size_t kPayloadFields = 6;

// Absent handling is the caller's; JSON null reads as none.
template <typename T, typename Reader>
Result<std::optional<T>> nullable(const Json& value, Reader reader) {
  // A JSON null gives an empty optional, just as an absent key does, so {"sidebar_width": null}
  // still falls back to the default width.
  if (value.is_null()) return std::optional<T>{};
  return std::optional<T>(TRY(reader(value)));
}

Result<std::uint32_t> read_u32(const Json& value) {
  auto read = shell::read_u64(value);
  if (!read.ok()) {
    // The u64 reader names its own type; the field is a u32.
    return base::make_error(shell::describe_unexpected(value, "u32"));
  }
  // A value read as u64 but above 4294967295 is refused, with the integer in the text, rather than
  // being truncated into a u32.
  if (read.value() > std::numeric_limits<std::uint32_t>::max()) {
    return base::make_error("invalid value: integer `" + std::to_string(read.value()) + "`, expected u32");
  }
  return static_cast<std::uint32_t>(read.value());
}

Result<double> read_number(const Json& value) {
  // Integers also pass is_number, so an integer such as 0 for body_top reads as 0.0.
  if (!value.is_number()) return base::make_error(shell::describe_unexpected(value, "f64"));
  return value.get<double>();
}

// The six fields in their order, each read from `field(index, key)`, which answers the value or
// null when the field is absent.
template <typename Field>
Result<ResizeOmbrelutePayload> read_fields(Field field) {
  ResizeOmbrelutePayload payload;
  // is_open is the only required field; every later field stays unset when field() answers null.
  const Json* is_open = field(0, "is_open");
  if (!is_open) return base::make_error("missing field `is_open`");
  payload.is_open = TRY(shell::read_bool(*is_open));
  if (const Json* v = field(1, "is_pinned")) payload.is_pinned = TRY((nullable<bool>(*v, shell::read_bool)));
  if (const Json* v = field(2, "sidebar_width")) payload.sidebar_width = TRY((nullable<std::uint32_t>(*v, read_u32)));
  if (const Json* v = field(3, "body_top")) payload.body_top = TRY((nullable<double>(*v, read_number)));
  if (const Json* v = field(4, "body_height")) payload.body_height = TRY((nullable<double>(*v, read_number)));
  if (const Json* v = field(5, "target_monitor"))
    payload.target_monitor = TRY((nullable<std::string>(*v, shell::read_string)));
  return payload;
}

}  // namespace

Result<ResizeOmbrelutePayload> read_resize_payload(const Json& value) {
  if (value.is_object()) {
    // Only the six keys are ever looked up, so any other key in the object is ignored.
    return read_fields([&](std::size_t, const char* key) -> const Json* {
      auto found = value.find(key);
      return found == value.end() ? nullptr : &*found;
    });
  }
  if (value.is_array()) {
    // For example, [true, false, 400, 0, 800] answers "invalid length 5, expected struct
    // ResizeOmbrelutePayload with 6 elements".
    if (value.size() != kPayloadFields) {
      return base::make_error("invalid length " + std::to_string(value.size()) +
                               ", expected struct ResizeOmbrelutePayload with 6 elements");
    }
    // In the array form no field is ever absent; a null element reaches nullable and reads as
    // none.
    return read_fields([&](std::size_t index, const char*) -> const Json* { return &value[index]; });
  }
  return base::make_error(shell::describe_unexpected(value, "struct ResizeOmbrelutePayload"));
}

Result<Json> resize_ombrelute(const shell::AppHandle& app, const ResizeOmbrelutePayload& payload) {
  auto window = app.get_window(window_guard::kMainWindowLabel);
  if (!window) return base::make_error("main window not found");
  // An absent width takes the guard's default before clamping; 0 becomes 280 and 100000 becomes
  // 600.
  std::uint32_t width =
      std::clamp(payload.sidebar_width.value_or(window_guard::kDefaultPanelWidth), kMinimumPanelWidth, kMaximumPanelWidth);
  // The layout is stored before the minimized check, so the restore path also uses the new width.
  // It stays stored even if docking later fails.
  window_guard::set_panel_layout(app, width, payload.target_monitor);

  auto minimized = window->is_minimized();
  // If is_minimized itself fails, the window is treated as not minimized and is docked.
  if (minimized.ok() && minimized.value()) {
    // A minimized panel is healed (restored, then re-docked), not resized in place.
    window_guard::request_window_restore(app, window_guard::kResizeWhileMinimized, std::chrono::milliseconds(0));
    return Json(nullptr);
  }
  std::optional<std::string_view> target;
  // The view points into payload, which outlives this call.
  if (payload.target_monitor) target = *payload.target_monitor;
  auto chosen = window_guard::choose_dock_geometry(app, *window, target, width);
  // When no geometry is chosen, the command still answers null and the window is not moved.
  if (!chosen) return Json(nullptr);
  TRY(window_guard::apply_window_rect(*window, chosen->second));
  // The monitor that was actually chosen is remembered, which may differ from the requested
  // target.
  window_guard::remember_anchored_monitor(app, chosen->first);
  return Json(nullptr);
}

}  // namespace app
