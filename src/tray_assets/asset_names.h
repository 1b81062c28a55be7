#pragma once
// The names of the tray store: content-hash asset ids, asset and thumbnail names, extensions and
// where each name lives under the store's folder. The front end's references and the backup
// archive rely on these forms exactly.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tray_assets {

// The ending of a thumbnail name "<id>.thumb.webp".
inline constexpr std::string_view kThumbSuffix = ".thumb.webp";
inline constexpr std::size_t kAssetIdLength = 32;
inline constexpr std::size_t kMaxExtLength = 10;

using Sha256Digest = std::array<std::uint8_t, 32>;

// 32 characters, each 0-9 or a-f.
bool is_asset_id(std::string_view text);
// The first 16 bytes of the digest in lower-case hexadecimal.
std::string asset_id_hex(const Sha256Digest& digest);

// dir / <first two characters of id> / name. `id` must have passed is_asset_id.
std::filesystem::path asset_path(const std::filesystem::path& dir, std::string_view id, std::string_view name);

// "<id>.thumb.webp".
std::string thumbnail_name(std::string_view id);

// The extension an image MIME type is stored under, after trimming and lower-casing it; none
// for every other type.
std::optional<std::string> mime_to_ext(std::string_view mime);
// A proposed extension made canonical: trimmed, leading dots dropped, lower-cased; "bin" unless
// what remains is 1 to 10 characters of a-z and 0-9.
std::string canonical_ext(std::string_view text);

struct AssetName {
  std::string id;
  std::string ext;
};

// "<id>.<ext>" with a canonical extension; none for anything else, thumbnail names included.
std::optional<AssetName> parse_asset_name(std::string_view name);

}  // namespace tray_assets
