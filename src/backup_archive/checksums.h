#pragma once
// The two checksums of the archive, computed incrementally: the ZIP format's CRC-32 (libdeflate's,
// which uses the processor's carry-less multiply and runs several times faster than zlib's here)
// and SHA-256 (the tray store's, libcrypto), written as 64 lower-case hexadecimal characters.

#include <cstdint>
#include <string>
#include <string_view>

#include "tray_assets/content_hash.h"

namespace backup_archive {

class Crc32 {
 public:
  void update(std::string_view bytes);
  std::uint32_t value() const { return value_; }

  static std::uint32_t of(std::string_view bytes);

 private:
  std::uint32_t value_ = 0;
};

using tray_assets::Sha256;

// A digest as 64 lower-case hexadecimal characters.
std::string sha256_hex(const tray_assets::Sha256Digest& digest);
std::string sha256_hex_of(std::string_view bytes);

// True when `text` is exactly 64 characters of 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

}  // namespace backup_archive
