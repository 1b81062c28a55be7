#pragma once
// SHA-256 of stored content (OpenSSL libcrypto), fed while the bytes arrive or read from a file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "file_system/file_system.h"
#include "tray_assets/asset_names.h"

namespace tray_assets {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the hash is spent afterwards.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The asset id of `bytes`.
std::string asset_id_of(std::string_view bytes);

struct HashedFile {
  std::string id;
  std::uint64_t bytes = 0;
};

// Reads the file in blocks of 1 MiB, hashing and counting; the first open or read error is returned.
file_system::IoResult<HashedFile> hash_file(file_system::FileSystem& file_system, const std::filesystem::path& path);

}  // namespace tray_assets
