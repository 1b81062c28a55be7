#pragma once
// The two checksums of the archive, computed incrementally: the ZIP format's CRC-32 (zlib) and
// SHA-256 (libcrypto) written as 64 lower-case hexadecimal characters.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace backup_archive {

class Crc32 {
 public:
  void update(std::string_view bytes);
  std::uint32_t value() const { return value_; }

  static std::uint32_t of(std::string_view bytes);

 private:
  std::uint32_t value_ = 0;
};

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest of everything fed so far, as 64 lower-case hex characters; starts a fresh digest.
  std::string finish_hex();

  static std::string hex_of(std::string_view bytes);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// True when `text` is exactly 64 characters of 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

}  // namespace backup_archive
