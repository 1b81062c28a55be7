/*
 * Tests thumbnail bytes against the WebP RIFF layout: the size field plus 8 must equal the length,
 * then come "WEBP" and a known first chunk, whose size plus the 20 header bytes must fit.
 */
#include "backup_archive/webp_signature.h"

#include <cstdint>

#include "backup_archive/manifest.h"
#include "backup_archive/zip_format.h"

namespace backup_archive {

bool is_webp(std::string_view bytes) {
  std::uint64_t n = bytes.size();
  if (n < 20 || n > kMaxThumbBytes) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.substr(0, 4) != "RIFF" || std::uint64_t{zip::get32(at + 4)} + 8 != n) return false;
  if (bytes.substr(8, 4) != "WEBP") return false;
  std::string_view chunk = bytes.substr(12, 4);
  if (chunk != "VP8 " && chunk != "VP8L" && chunk != "VP8X") return false;
  return std::uint64_t{zip::get32(at + 16)} + 20 <= n;
}

}  // namespace backup_archive
