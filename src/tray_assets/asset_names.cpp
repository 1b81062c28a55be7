/*
 * Builds and checks the store's names. An asset id is the first 16 digest bytes as 32 lower-case
 * hex digits. An original is "<id>.<ext>" and a thumbnail is "<id>.thumb.webp", each kept in a
 * subfolder named by the id's first two characters. parse_asset_name accepts only an extension
 * that canonical_ext would leave unchanged.
 */
#include "tray_assets/asset_names.h"

namespace tray_assets {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only: a byte of a UTF-8 character passes unchanged and is then refused by is_ext_char.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ext_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_asset_id(std::string_view text) {
  // Upper-case hex is refused, so each digest has exactly one id.
  if (text.size() != kAssetIdLength) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string asset_id_hex(const Sha256Digest& digest) {
  constexpr char digits[] = "0123456789abcdef";
  std::string id;
  id.reserve(kAssetIdLength);
  for (std::size_t i = 0; i < kAssetIdLength / 2; ++i) {
    // High nibble first: byte 0x1f gives "1f".
    id += digits[digest[i] >> 4];
    id += digits[digest[i] & 0x0f];
  }
  return id;
}

std::filesystem::path asset_path(const std::filesystem::path& dir, std::string_view id, std::string_view name) {
  return dir / std::string(id.substr(0, 2)) / std::string(name);
}

std::string thumbnail_name(std::string_view id) { return std::string(id) + std::string(kThumbSuffix); }

std::optional<std::string> mime_to_ext(std::string_view mime) {
  std::string lower;
  // Trimming and lower-casing let " Image/PNG " match, but parameters such as "; charset=x" are
  // kept and make the type unknown.
  for (char c : trim(mime)) lower += ascii_lower(c);
  if (lower == "image/png") return "png";
  if (lower == "image/jpeg" || lower == "image/jpg" || lower == "image/pjpeg") return "jpg";
  if (lower == "image/webp") return "webp";
  if (lower == "image/gif") return "gif";
  if (lower == "image/bmp") return "bmp";
  if (lower == "image/svg+xml") return "svg";
  if (lower == "image/avif") return "avif";
  return std::nullopt;
}

std::string canonical_ext(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  // Example: "..." is empty once its dots are dropped and gives "bin"; "tar.gz" keeps its inner
  // dot and fails is_ext_char.
  if (text.empty() || text.size() > kMaxExtLength) return "bin";
  std::string ext;
  for (char c : text) {
    char lower = ascii_lower(c);
    if (!is_ext_char(lower)) return "bin";
    ext += lower;
  }
  return ext;
}

std::optional<AssetName> parse_asset_name(std::string_view name) {
  if (name.ends_with(kThumbSuffix)) return std::nullopt;
  // The split is at the first dot, so "<id>.tar.gz" gives the extension "tar.gz", which the check
  // below refuses.
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id = name.substr(0, dot);
  std::string_view ext = name.substr(dot + 1);
  if (!is_asset_id(id)) return std::nullopt;
  // Refuses any extension not already canonical: "PNG", " png", an empty one (canonical "bin") or
  // one over 10 characters.
  if (canonical_ext(ext) != ext) return std::nullopt;
  return AssetName{std::string(id), std::string(ext)};
}

}  // namespace tray_assets
