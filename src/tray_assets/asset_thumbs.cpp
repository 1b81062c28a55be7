#include "tray_assets/asset_thumbs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tray_assets/asset_names.h"
#include "tray_assets/asset_puts.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/store_layout.h"

namespace tray_assets {
namespace {

constexpr std::size_t kFeedBytes = 1 << 20;

std::uint32_t u8(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
std::uint32_t be16(std::string_view b, std::size_t at) { return (u8(b, at) << 8) | u8(b, at + 1); }
std::uint32_t le16(std::string_view b, std::size_t at) { return u8(b, at) | (u8(b, at + 1) << 8); }
std::uint32_t le24(std::string_view b, std::size_t at) { return le16(b, at) | (u8(b, at + 2) << 16); }
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
std::uint32_t abs32(std::uint32_t v) {
  auto s = static_cast<std::int32_t>(v);
  return s < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(s)) : v;
}

bool is_png(std::string_view b) { return b.size() >= 24 && u8(b, 0) == 137 && b.substr(1, 3) == "PNG"; }
bool is_gif(std::string_view b) { return b.size() >= 10 && b.substr(0, 3) == "GIF"; }
bool is_bmp(std::string_view b) { return b.size() >= 26 && b.substr(0, 2) == "BM"; }
bool is_webp(std::string_view b) { return b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP"; }
bool is_jpeg(std::string_view b) { return b.size() >= 4 && u8(b, 0) == 0xff && u8(b, 1) == 0xd8; }

std::optional<ImageSize> webp_size(std::string_view b) {
  std::string_view tag = b.substr(12, 4);
  if (tag == "VP8X") return ImageSize{le24(b, 24) + 1, le24(b, 27) + 1};
  if (tag == "VP8L") {
    std::uint32_t bits = le32(b, 21);
    return ImageSize{(bits & 16383) + 1, ((bits >> 14) & 16383) + 1};
  }
  if (tag == "VP8 ") return ImageSize{le16(b, 26) & 16383, le16(b, 28) & 16383};
  return std::nullopt;
}

// The first frame header's size; the walk is linear and stops when the bytes run out.
std::optional<ImageSize> jpeg_size(std::string_view b) {
  std::size_t at = 2;
  while (at + 9 < b.size()) {
    if (u8(b, at) != 0xff) {
      at += 1;
      continue;
    }
    std::uint32_t marker = u8(b, at + 1);
    if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
    } else if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      return ImageSize{be16(b, at + 7), be16(b, at + 5)};
    } else {
      at += 2 + be16(b, at + 2);
    }
  }
  return std::nullopt;
}

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// WebP bytes of RGB or RGBA rows.
std::optional<std::string> encode_webp(const std::uint8_t* pixels, int width, int height, int stride, bool alpha) {
  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(kThumbQuality))) return std::nullopt;
  config.method = kThumbEffort;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::nullopt;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  bool imported = alpha ? WebPPictureImportRGBA(&picture, pixels, stride) : WebPPictureImportRGB(&picture, pixels, stride);
  std::optional<std::string> encoded;
  if (imported && WebPEncode(&config, &picture) && writer.size > 0)
    encoded.emplace(reinterpret_cast<const char*>(writer.mem), writer.size);
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return encoded;
}

std::optional<std::string> encode_pixbuf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) return std::nullopt;
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_n_channels(pixbuf) != (alpha ? 4 : 3)) return std::nullopt;
  return encode_webp(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                     gdk_pixbuf_get_rowstride(pixbuf), alpha);
}

// Decodes a WebP from `head` and the bytes `next` gives after it (a piece at a time, empty at the
// end, none on a read error). The decoder needs the image whole in memory, so only the bytes the
// file's header says it holds are read, and none beyond the head when that is past the cap or
// the image would not be decoded anyway.
template <typename Next>
std::optional<std::string> render_webp(std::string_view head, Next next) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), &config.input) != VP8_STATUS_OK)
    return std::nullopt;
  if (config.input.has_animation) return std::nullopt;
  ImageSize decoded{static_cast<std::uint32_t>(config.input.width), static_cast<std::uint32_t>(config.input.height)};
  if (std::max(decoded.width, decoded.height) <= static_cast<std::uint32_t>(kThumbMaxSide)) return std::nullopt;
  if (static_cast<std::uint64_t>(decoded.width) * decoded.height > kThumbMaxPixels) return std::nullopt;
  std::uint64_t declared = std::uint64_t{le32(head, 4)} + 8;
  if (declared > kThumbMaxWebpBytes) return std::nullopt;

  // Reserved once: the buffer never grows by doubling as it fills.
  std::string image;
  image.reserve(static_cast<std::size_t>(declared));
  image.append(head.substr(0, std::min<std::uint64_t>(head.size(), declared)));
  while (image.size() < declared) {
    auto piece = next();
    if (!piece) return std::nullopt;
    if (piece->empty()) break;  // shorter than it says: the decoder judges what there is
    image.append(piece->substr(0, std::min<std::uint64_t>(piece->size(), declared - image.size())));
  }

  ImageSize target = thumbnail_size(decoded);
  bool alpha = config.input.has_alpha != 0;
  config.options.use_scaling = 1;
  config.options.scaled_width = static_cast<int>(target.width);
  config.options.scaled_height = static_cast<int>(target.height);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  if (WebPDecode(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), &config) != VP8_STATUS_OK)
    return std::nullopt;
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  auto encoded = encode_webp(rgba.rgba, config.output.width, config.output.height, rgba.stride, alpha);
  WebPFreeDecBuffer(&config.output);
  return encoded;
}

// Counts the scans of a JPEG as its bytes go by: segments are skipped by their stated length and
// entropy-coded data searched for the next marker, so counting is one linear pass that keeps no
// bytes. It ends at the end-of-image marker, where a decoder stops too.
class JpegScanCount {
 public:
  void feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && state_ != State::ended) {
      auto byte = static_cast<std::uint8_t>(bytes[at]);
      switch (state_) {
        case State::between:
        case State::entropy: {
          // Outside segments a decoder skips to the next marker; inside a scan's data a 0xff
          // starts a marker, a stuffed zero or a restart.
          std::size_t lead = bytes.find('\xff', at);
          if (lead == std::string_view::npos) return;
          at = lead + 1;
          state_ = state_ == State::between ? State::marker : State::entropy_marker;
          break;
        }
        case State::marker:
          ++at;
          if (byte != 0xff) on_marker(byte);
          break;
        case State::entropy_marker:
          ++at;
          if (byte == 0x00 || (byte >= 0xd0 && byte <= 0xd7)) {
            state_ = State::entropy;
          } else if (byte != 0xff) {
            on_marker(byte);
          }
          break;
        case State::length_high:
          ++at;
          length_ = std::uint32_t{byte} << 8;
          state_ = State::length_low;
          break;
        case State::length_low:
          ++at;
          length_ |= byte;
          if (length_ < 2) {
            state_ = State::ended;  // a decoder stops here with an error
            break;
          }
          left_ = length_ - 2;
          state_ = State::segment;
          if (left_ == 0) end_segment();
          break;
        case State::segment: {
          std::size_t skipped = std::min<std::size_t>(left_, bytes.size() - at);
          at += skipped;
          left_ -= skipped;
          if (left_ == 0) end_segment();
          break;
        }
        case State::ended:
          break;
      }
    }
  }
  int scans() const { return scans_; }
  bool ended() const { return state_ == State::ended; }

 private:
  enum class State { between, marker, length_high, length_low, segment, entropy, entropy_marker, ended };

  void on_marker(std::uint8_t code) {
    if (code == 0xd9) {
      state_ = State::ended;
    } else if (code == 0x00 || code == 0x01 || (code >= 0xd0 && code <= 0xd8)) {
      state_ = State::between;  // no segment follows (a zero here is a stray byte pair)
    } else {
      scan_header_ = code == 0xda;
      if (scan_header_) ++scans_;
      state_ = State::length_high;
    }
  }
  void end_segment() { state_ = scan_header_ ? State::entropy : State::between; }

  State state_ = State::between;
  bool scan_header_ = false;
  std::uint32_t length_ = 0;
  std::size_t left_ = 0;
  int scans_ = 0;
};

// What the loader learnt of the image's size before it decoded it.
struct LoaderSize {
  std::optional<ImageSize> header;
  bool refused = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* size = static_cast<LoaderSize*>(data);
  ImageSize decoded{static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
  // A frame larger than its header said is not decoded: the header's size was the one checked.
  bool fits = decoded.width > 0 && decoded.height > 0 && std::max(decoded.width, decoded.height) > static_cast<std::uint32_t>(kThumbMaxSide) &&
              static_cast<std::uint64_t>(decoded.width) * decoded.height <= kThumbMaxPixels &&
              (!size->header || static_cast<std::uint64_t>(decoded.width) * decoded.height <=
                                    static_cast<std::uint64_t>(size->header->width) * size->header->height);
  if (!fits) {
    size->refused = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
    return;
  }
  // The loader decodes a JPEG at the smallest reduced scale not below this and resizes the rest.
  ImageSize target = thumbnail_size(decoded);
  gdk_pixbuf_loader_set_size(loader, static_cast<int>(target.width), static_cast<int>(target.height));
}

const char* loader_type(std::string_view head) {
  if (is_png(head)) return "image/png";
  if (is_jpeg(head)) return "image/jpeg";
  if (is_bmp(head)) return "image/bmp";
  return nullptr;
}

// Decodes through the image loader fed by `next` (the bytes after `head`, a piece at a time;
// empty at the end), scaled while it decodes.
template <typename Next>
std::optional<std::string> render_with_loader(std::string_view head, std::optional<ImageSize> header, Next next) {
  const char* type = loader_type(head);
  if (!type) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type, nullptr);
  if (!loader) return std::nullopt;
  LoaderSize size{header, false};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &size);
  auto feed = [&](std::string_view piece) {
    return gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(piece.data()), piece.size(), nullptr) != FALSE;
  };
  bool fed = feed(head);
  while (fed && !size.refused) {
    auto piece = next();
    if (!piece) {
      fed = false;
      break;
    }
    if (piece->empty()) break;
    fed = feed(*piece);
  }
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::optional<std::string> encoded;
  if (fed && closed && !size.refused) {
    if (GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader)) {
      // The photo as it is meant to be seen, as the tray shows the original.
      Pixbuf oriented(gdk_pixbuf_apply_embedded_orientation(loaded));
      if (oriented) encoded = encode_pixbuf(oriented.get());
    }
  }
  g_object_unref(loader);
  return encoded;
}

// The thumbnail of an image whose first bytes are `head` (up to 256 KiB), read on through `next`
// only when its header asks for one. `count_scans` counts a JPEG's scans over the whole file with
// a JpegScanCount, stopping past the cap, and answers false when the file cannot be read: each
// scan of a progressive JPEG is a pass over the whole image, so they are counted before anything
// is decoded.
template <typename Next, typename CountScans>
std::optional<std::string> render_from(std::string_view head, Next next, CountScans count_scans) {
  auto header = image_header_size(head);
  if (!wants_thumbnail(header)) return std::nullopt;
  if (is_webp(head)) return render_webp(head, next);
  if (is_jpeg(head)) {
    JpegScanCount scans;
    if (!count_scans(scans) || scans.scans() > kThumbMaxJpegScans) return std::nullopt;
  }
  return render_with_loader(head, header, next);
}

std::string lower_trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  auto end = text.find_last_not_of(" \t\r\n");
  std::string out(begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<ImageSize> image_header_size(std::string_view b) {
  if (is_png(b)) return ImageSize{be32(b, 16), be32(b, 20)};
  if (is_gif(b)) return ImageSize{le16(b, 6), le16(b, 8)};
  if (is_bmp(b)) return ImageSize{abs32(le32(b, 18)), abs32(le32(b, 22))};
  if (is_webp(b)) return webp_size(b);
  if (is_jpeg(b)) return jpeg_size(b);
  return std::nullopt;
}

bool wants_thumbnail(const std::optional<ImageSize>& size) {
  if (!size || size->width == 0 || size->height == 0) return false;
  if (static_cast<std::uint64_t>(size->width) * size->height > kThumbMaxPixels) return false;
  return std::max(size->width, size->height) > static_cast<std::uint32_t>(kThumbMaxSide);
}

ImageSize thumbnail_size(ImageSize decoded) {
  double scale = static_cast<double>(kThumbMaxSide) / std::max(decoded.width, decoded.height);
  // Rounded half up, as the page's Math.round did.
  auto side = [scale](std::uint32_t length) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(length * scale + 0.5)));
  };
  return ImageSize{side(decoded.width), side(decoded.height)};
}

std::optional<std::string> render_thumbnail(std::string_view image) {
  std::string_view head = image.substr(0, std::min(image.size(), kThumbHeaderBytes));
  std::string_view rest = image.substr(head.size());
  bool given = false;
  auto next = [&]() -> std::optional<std::string_view> {
    if (given) return std::string_view();
    given = true;
    return rest;
  };
  return render_from(head, next, [image](JpegScanCount& scans) {
    scans.feed(image);
    return true;
  });
}

base::Result<bool> make_stored_thumbnail(TrayAssets& store, std::string_view name, std::string_view mime) {
  auto parsed = parse_asset_name(name);
  if (!parsed) return base::make_error("invalid-name");
  std::string type = lower_trimmed(mime);
  // Animations and vector images keep their original.
  if (type == "image/gif" || type == "image/svg+xml") return false;
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  if (store.file_system.exists(asset_path(*store.dir, parsed->id, thumbnail_name(parsed->id)))) return true;

  auto path = asset_path(*store.dir, parsed->id, name);
  auto info = store.file_system.metadata(path);
  if (!info.ok()) return base::make_error(file_system::io_error_text("read", info.error(), file_system::IoErrorForm::description));
  if (info.value().type != file_system::FileType::regular || info.value().size > kMaxUploadBytes) return false;
  auto opened = store.file_system.open_read(path);
  if (!opened.ok()) return base::make_error(file_system::io_error_text("read", opened.error(), file_system::IoErrorForm::description));
  file_system::ReadableFile& file = *opened.value();
  std::optional<file_system::IoError> read_error;
  std::string buffer;
  // Up to `limit` further bytes of the file; empty at its end, none on a read error.
  auto read_piece = [&](std::size_t limit) -> std::optional<std::string> {
    buffer.resize(limit);
    std::size_t filled = 0;
    while (filled < limit) {
      auto got = file.read(buffer.data() + filled, limit - filled);
      if (!got.ok()) {
        read_error = got.error();
        return std::nullopt;
      }
      if (got.value() == 0) break;
      filled += got.value();
    }
    return buffer.substr(0, filled);
  };

  auto head = read_piece(kThumbHeaderBytes);
  if (!head) return base::make_error(file_system::io_error_text("read", *read_error, file_system::IoErrorForm::description));
  std::string current;
  auto next = [&]() -> std::optional<std::string_view> {
    auto piece = read_piece(kFeedBytes);
    if (!piece) return std::nullopt;
    current = std::move(*piece);
    return std::string_view(current);
  };
  // A pass of its own over the file, a piece at a time, before the decoder's.
  auto count_scans = [&](JpegScanCount& scans) {
    scans.feed(*head);
    std::uint64_t at = head->size();
    while (!scans.ended() && scans.scans() <= kThumbMaxJpegScans) {
      buffer.resize(kFeedBytes);
      auto got = file.read_at(at, buffer.data(), buffer.size());
      if (!got.ok()) {
        read_error = got.error();
        return false;
      }
      if (got.value() == 0) break;
      scans.feed(std::string_view(buffer.data(), got.value()));
      at += got.value();
    }
    return true;
  };
  auto webp = render_from(*head, next, count_scans);
  if (read_error) return base::make_error(file_system::io_error_text("read", *read_error, file_system::IoErrorForm::description));
  if (!webp) return false;
  TRY(put_thumb(store, parsed->id, *webp));
  return true;
}

}  // namespace tray_assets
