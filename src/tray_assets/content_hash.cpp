#include "tray_assets/content_hash.h"

#include <openssl/evp.h>

#include <vector>

namespace tray_assets {

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Initialising SHA-256 fails only when memory is exhausted, which ends the program anyway.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()); }

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest.data(), &length);
  return digest;
}

std::string asset_id_of(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return asset_id_hex(hash.finish());
}

file_system::IoResult<HashedFile> hash_file(file_system::FileSystem& file_system, const std::filesystem::path& path) {
  constexpr std::size_t kBlock = 1'048'576;
  auto opened = TRY(file_system.open_read(path));
  auto file = std::move(opened);
  std::vector<char> block(kBlock);
  Sha256 hash;
  std::uint64_t total = 0;
  for (;;) {
    auto got = TRY(file->read(block.data(), block.size()));
    if (got == 0) break;
    hash.update(std::string_view(block.data(), got));
    total += got;
  }
  return HashedFile{asset_id_hex(hash.finish()), total};
}

}  // namespace tray_assets
