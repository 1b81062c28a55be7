/*
 * Gives command handlers a request's bytes and headers. `read_raw_ipc_body` returns the raw body
 * when there is one, and otherwise copies a JSON array of integers from 0 to 255 into `storage`,
 * which must outlive the returned view. `visible_header` returns a header only when every
 * character is a tab or printable ASCII.
 */
#pragma once
// STAND-IN until the tray store's raw command bodies land: the same contracts, to be replaced by
// its header "tray_assets/raw_ipc_body.h".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/result.h"

namespace tray_assets {

inline shell::Result<std::string_view> read_raw_ipc_body(const shell::CommandRequest& request, std::string& storage) {
  // This view points into the request's own bytes; `storage` is left untouched.
  if (const auto* raw = request.raw_body())
    return std::string_view(reinterpret_cast<const char*>(raw->bytes.data()), raw->bytes.size());
  const shell::Json* json = request.json_args();
  if (!json || !json->is_array()) return shell::make_error("expected raw body");
  for (const auto& item : *json) {
    // A negative, fractional or over-255 element refuses the whole body, but bytes appended before
    // it stay in `storage`.
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) return shell::make_error("expected raw body");
    storage.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return std::string_view(storage);
}

inline std::optional<std::string> visible_header(const shell::CommandRequest& request, std::string_view name) {
  const auto* raw = request.raw_body();
  if (!raw) return std::nullopt;
  auto value = raw->header(name);
  if (!value) return std::nullopt;
  // Any other control character, DEL or non-ASCII byte makes the header read as absent.
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  return value;
}

}  // namespace tray_assets
