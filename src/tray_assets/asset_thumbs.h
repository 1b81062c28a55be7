#pragma once
// Thumbnails of stored images made by the native side: a WebP whose longer side is 720 pixels,
// for images larger than that, stored beside the original as "<id>.thumb.webp". The image's size
// is read from its first 256 KiB before anything is decoded, so huge or unreadable images are
// turned down cheaply; a JPEG is decoded at a reduced scale straight away, which is most of the
// saving over a full decode. What a decode may cost is bounded before it starts: a JPEG's scans
// are counted over the whole file first (each scan of a progressive JPEG is a pass over the whole
// image), and a WebP is read only as far as its header says it reaches, within a cap. The makings run on the
// store's thumbnail pool, so a drop of many photos gets its thumbnails side by side without
// holding the command threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tray_assets/thumbnail_rule.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// The rule comes from web/thumbnail-rule.json, shared with the front end; a value past these
// bounds stops the build.
static_assert(thumbnail_rule::kMaxSide >= 16 && thumbnail_rule::kMaxSide <= 4096, "thumbnail side out of range");
static_assert(thumbnail_rule::kQuality >= 1 && thumbnail_rule::kQuality <= 100, "WebP quality is 1 to 100");
static_assert(thumbnail_rule::kHeaderBytes >= 1024 && thumbnail_rule::kHeaderBytes <= (16u << 20),
              "the header read must hold an image's size and stay small");
static_assert(thumbnail_rule::kMaxPixels >= thumbnail_rule::kMaxSide * thumbnail_rule::kMaxSide &&
                  thumbnail_rule::kMaxPixels <= 1'000'000'000,
              "the pixel cap must allow an image larger than its thumbnail and bound a decode");

inline constexpr int kThumbMaxSide = static_cast<int>(thumbnail_rule::kMaxSide);
inline constexpr std::size_t kThumbHeaderBytes = thumbnail_rule::kHeaderBytes;
inline constexpr std::uint64_t kThumbMaxPixels = thumbnail_rule::kMaxPixels;
// A JPEG with more scans gets no thumbnail: a progressive decode passes over the whole image once
// per scan, so a small file of thousands of scans would hold a thread for minutes. Encoders write
// about 10.
inline constexpr int kThumbMaxJpegScans = 100;
// A WebP is decoded from memory, held whole: one whose header says it is longer gets no thumbnail.
inline constexpr std::uint64_t kThumbMaxWebpBytes = 64ull << 20;
inline constexpr int kThumbQuality = static_cast<int>(thumbnail_rule::kQuality);  // of 100
// The encoder's effort, 0 (fastest) to 6: at 2 a photo's thumbnail takes about half the encoding
// time of the default 4, for 4 % more bytes and 0.15 dB less PSNR at the same quality.
inline constexpr int kThumbEffort = 2;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The pixel size an image's header states, for PNG, GIF, BMP, WebP and JPEG; none otherwise.
std::optional<ImageSize> image_header_size(std::string_view bytes);
// Whether an image of this header size gets a thumbnail: at most 40 megapixels, longer side above 720.
bool wants_thumbnail(const std::optional<ImageSize>& size);
// The thumbnail's size for a decoded image whose longer side is above 720.
ImageSize thumbnail_size(ImageSize decoded);

// The WebP thumbnail of a whole image file's bytes; none when it cannot be decoded, is not larger
// than the thumbnail or passes the bounds above.
std::optional<std::string> render_thumbnail(std::string_view image);

// Makes and stores the thumbnail of the stored file `name` ("<id>.<ext>") of type `mime`, unless
// one is there already. Answers whether the original now has a thumbnail: false when none is
// wanted (GIF, SVG, unknown header, small or huge image, too many scans, too long a WebP) or the
// image cannot be decoded. Errors:
// "invalid-name", "tray assets dir unavailable", "read:<kind>", and those of put_thumb.
base::Result<bool> make_stored_thumbnail(TrayAssets& store, std::string_view name, std::string_view mime);

}  // namespace tray_assets
