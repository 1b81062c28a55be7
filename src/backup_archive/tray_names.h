/*
 * Naming rules and request helpers for the tray store: 32-character asset ids, "id.ext" asset
 * names, thumbnail names, error codes built from a stage and an error kind, raw request bodies,
 * printable header values, and a free-space query.
 */
#pragma once
// STAND-IN until the tray store's names land: the same contracts, to be replaced by its header.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data_backup/file_system.h"
#include "shell/command.h"
#include "shell/result.h"

namespace tray_assets {

// An id is exactly 32 lower-case hexadecimal characters.
inline bool is_asset_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

struct AssetName {
  std::string id;
  std::string ext;
};

inline std::optional<AssetName> parse_asset_name(std::string_view name) {
  constexpr std::string_view thumb = ".thumb.webp";
  // A thumbnail name is refused, so it is never read as an asset.
  if (name.size() > 10 && name.ends_with(thumb)) return std::nullopt;
  // The name splits at its first dot, so "id.tar.gz" gives the extension "tar.gz", which then
  // fails the character test.
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id = name.substr(0, dot), ext = name.substr(dot + 1);
  if (!is_asset_id(id) || ext.empty() || ext.size() > 10) return std::nullopt;
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return AssetName{std::string(id), std::string(ext)};
}

inline std::string thumbnail_name(std::string_view id) { return std::string(id) + ".thumb.webp"; }

inline std::string io_error_code(std::string_view stage, const data_backup::IoError& error) {
  // A full disk reports "disk-full" with no stage prefix.
  if (error.is_disk_full()) return "disk-full";
  return std::string(stage) + ":" + std::string(error.kind_name());
}

inline shell::Result<std::string_view> read_raw_ipc_body(const shell::CommandRequest& request, std::string& storage) {
  // A raw body is preferred. Otherwise a JSON array of numbers from 0 to 255 is copied into
  // storage, and the returned view points into storage, so storage must outlive it.
  if (const auto* raw = request.raw_body()) return std::string_view(reinterpret_cast<const char*>(raw->bytes.data()), raw->bytes.size());
  const shell::Json* json = request.json_args();
  if (!json || !json->is_array()) return shell::make_error("expected raw body");
  for (const auto& item : *json) {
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
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  return value;
}

struct FreeSpace {
  bool known = false;
  std::uint64_t bytes = 0;
};

// The free space is always reported as unknown.
inline FreeSpace query_free_space(data_backup::FileSystem&, const std::filesystem::path&) { return {}; }

}  // namespace tray_assets
