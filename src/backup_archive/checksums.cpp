/*
 * Wraps libdeflate's CRC-32 as a running value and turns SHA-256 digests into lower-case hex text,
 * or checks that text has that form. Each update passes the previous value back in, so updating
 * chunk by chunk gives the same CRC as one call over all the bytes.
 */
#include "backup_archive/checksums.h"

#include <libdeflate.h>

namespace backup_archive {

void Crc32::update(std::string_view bytes) {
  value_ = libdeflate_crc32(value_, bytes.data(), bytes.size());
}

std::uint32_t Crc32::of(std::string_view bytes) {
  Crc32 crc;
  crc.update(bytes);
  return crc.value();
}

std::string sha256_hex(const tray_assets::Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    // The high nibble comes first, so byte 0x3c becomes "3c".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::string sha256_hex_of(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha256_hex(sha.finish());
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace backup_archive
