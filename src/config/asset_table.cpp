/*
 * Looks up packaged files and their script digests by binary search over the table's spans, so
 * assets and documents must stay sorted by key. A file is stored compressed and is decompressed on
 * every get, into a vector sized from its recorded size. The two byte counts each walk the assets
 * once: one counts each shared stream once by its address, the other counts every key's own size.
 */
#include "config/asset_table.h"

#include <algorithm>
#include <set>

#include <brotli/decode.h>

namespace config {
namespace {

// With duplicate keys this returns the first of them; an unsorted span can miss a key that is
// present.
template <typename Entry>
const Entry* find_by_key(std::span<const Entry> entries, std::string_view key) {
  auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                [](const Entry& entry, std::string_view wanted) { return entry.key < wanted; });
  if (found == entries.end() || found->key != key) return nullptr;
  return &*found;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const PackagedAsset* asset = find_by_key(assets, key);
  if (asset == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes(asset->size);
  std::size_t decoded_size = bytes.size();
  // The one-shot decoder refuses output larger than the buffer, so a stream that would decode to
  // more than the recorded size fails here rather than being cut short silently.
  BrotliDecoderResult result = BrotliDecoderDecompress(
      asset->compressed.size(), reinterpret_cast<const std::uint8_t*>(asset->compressed.data()), &decoded_size,
      bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset->size) return std::nullopt;
  return bytes;
}

std::vector<std::string_view> AssetTable::digests(std::string_view key) const {
  std::vector<std::string_view> all(script_digests.begin(), script_digests.end());
  if (const DocumentDigests* document = find_by_key(documents, key)) {
    all.insert(all.end(), document->digests.begin(), document->digests.end());
  }
  return all;
}

std::size_t AssetTable::stored_bytes() const {
  // Streams are told apart by their start address, so two equal streams stored at different
  // addresses are both counted.
  std::set<const char*> counted;
  std::size_t total = 0;
  for (const PackagedAsset& asset : assets) {
    if (counted.insert(asset.compressed.data()).second) total += asset.compressed.size();
  }
  return total;
}

std::size_t AssetTable::file_bytes() const {
  std::size_t total = 0;
  for (const PackagedAsset& asset : assets) total += asset.size;
  return total;
}

}  // namespace config
