/*
 * Finds where a stored file or its thumbnail lives under the assets folder and sorts each local
 * copy into the states the import report shows. Stored files sit in a subfolder named by the first
 * two characters of their name. Thumbnails are named by the 32-character id plus ".thumb.webp".
 * Hashing and capped reading both stream the file in 1 MiB blocks. local_asset_state and
 * local_thumb_state build on these and look at a path's metadata before opening it, so a folder,
 * link or pipe is judged without being read.
 */
#include "backup_archive/local_copies.h"

#include "backup_archive/checksums.h"
#include "backup_archive/manifest.h"
#include "backup_archive/webp_signature.h"
#include "tray_assets/content_hash.h"

namespace backup_archive {

using file_system::FileSystem;
using file_system::FileType;
using file_system::IoErrorKind;
using std::filesystem::path;

namespace {
// Hashing and capped reads both use this read size.
constexpr std::size_t kBlockBytes = 1'048'576;
}  // namespace

// For example, "ab12…" maps to <assets>/ab/ab12…; a name shorter than two characters uses what it
// has.
path backup_asset_path(const path& assets_dir, std::string_view file_name) {
  return assets_dir / std::string(file_name.substr(0, 2)) / std::string(file_name);
}

std::string thumb_file_name(std::string_view id) { return std::string(id) + ".thumb.webp"; }

std::string_view local_asset_state_name(LocalAssetState state) {
  switch (state) {
    case LocalAssetState::ok: return "ok";
    case LocalAssetState::missing: return "missing";
    case LocalAssetState::corrupt: return "corrupt";
  }
  // A value outside the enumerators is named "corrupt".
  return "corrupt";
}

std::string_view thumb_local_state_name(ThumbLocalState state) {
  switch (state) {
    case ThumbLocalState::same: return "same";
    case ThumbLocalState::missing: return "missing";
    case ThumbLocalState::bad: return "bad";
    case ThumbLocalState::differs: return "differs";
  }
  // Likewise, an unknown value is named "bad".
  return "bad";
}

// Hashes block by block until read returns 0, keeping the byte count along the way. An open or
// read error is returned through TRY.
file_system::IoResult<FileDigest> sha256_of_file(FileSystem& fs, const path& file) {
  auto opened = TRY(fs.open_read(file));
  tray_assets::Sha256 sha;
  std::string block(kBlockBytes, '\0');
  std::uint64_t total = 0;
  for (;;) {
    auto got = TRY(opened->read(block.data(), block.size()));
    if (got == 0) break;
    sha.update(std::string_view(block.data(), got));
    total += got;
  }
  return FileDigest{sha256_hex(sha.finish()), total};
}

// The loop runs while the text is no longer than the cap, so it reads at most one block beyond it.
// With a 4 MiB cap and a 5 MiB file, the fifth block brings it to 5 MiB and stops. The caller
// detects the overrun by size.
file_system::IoResult<std::string> read_capped(FileSystem& fs, const path& file, std::uint64_t cap) {
  auto opened = TRY(fs.open_read(file));
  std::string bytes;
  std::string block(kBlockBytes, '\0');
  while (bytes.size() <= cap) {
    auto got = TRY(opened->read(block.data(), block.size()));
    if (got == 0) break;
    bytes.append(block.data(), got);
  }
  return bytes;
}

// Only NotFound means missing. Any other metadata error, a file that is not regular, an empty
// file, a read failure, or a hash whose first 32 hex characters are not the id means corrupt.
LocalAssetState local_asset_state(FileSystem& fs, const path& file, std::string_view id) {
  auto info = fs.metadata(file);
  if (!info.ok()) return info.error().kind == IoErrorKind::NotFound ? LocalAssetState::missing : LocalAssetState::corrupt;
  if (info.value().type != FileType::regular || info.value().size == 0) return LocalAssetState::corrupt;
  auto digest = sha256_of_file(fs, file);
  if (!digest.ok()) return LocalAssetState::corrupt;
  return digest.value().sha256.substr(0, 32) == id ? LocalAssetState::ok : LocalAssetState::corrupt;
}

ThumbProbe local_thumb_state(FileSystem& fs, const path& file) {
  using Kind = ThumbProbe::Kind;
  auto info = fs.metadata(file);
  if (!info.ok()) return {info.error().kind == IoErrorKind::NotFound ? Kind::missing : Kind::bad, std::nullopt};
  // A folder, a link or a pipe is never opened: a pipe would block the reader with the import's lock held.
  if (info.value().type != FileType::regular) return {Kind::bad, std::nullopt, true};
  // An oversized file is bad without being read for WebP, but its hash is still returned when the
  // file can be read.
  if (info.value().size > kMaxThumbBytes) {
    auto digest = sha256_of_file(fs, file);
    return {Kind::bad, digest.ok() ? std::optional(digest.value().sha256) : std::nullopt};
  }
  // Read with a cap: the file may have grown since its size was looked at.
  auto bytes = read_capped(fs, file, kMaxThumbBytes);
  // Bad without a hash when the read failed or the file grew past the cap.
  if (!bytes.ok() || bytes.value().size() > kMaxThumbBytes) return {Kind::bad, std::nullopt};
  // The hash is returned whether or not the bytes are WebP.
  return {is_webp(bytes.value()) ? Kind::valid : Kind::bad, sha256_hex_of(bytes.value())};
}

}  // namespace backup_archive
