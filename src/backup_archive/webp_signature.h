#pragma once
// The WebP signature test that thumbnails pass on their bytes, on export and on import.

#include <string_view>

namespace backup_archive {

// True for 20 to 4,194,304 bytes that begin "RIFF", a length that matches the byte count,
// "WEBP", a first chunk "VP8 ", "VP8L" or "VP8X" and a first-chunk size that fits.
bool is_webp(std::string_view bytes);

}  // namespace backup_archive
