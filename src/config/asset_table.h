#pragma once
// The packaged front end: every exported file, Brotli-compressed, and the script digests that the
// content security policy of each page document must list. The build generates one constant
// table of this shape; tests build small ones over their own storage.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace config {

struct PackagedAsset {
  std::string_view key;         // "/index.html", "/fonts/OFL.txt", ...
  std::string_view compressed;  // Brotli stream; identical files share one stream
  std::size_t size = 0;         // size of the file before compression
};

// The digests of the inline scripts of one page document, in document order.
struct DocumentDigests {
  std::string_view key;
  std::span<const std::string_view> digests;
};

struct AssetTable {
  std::span<const PackagedAsset> assets;  // sorted by key
  // One digest ("'sha256-<Base64>'") per packaged script file, covering the whole file.
  std::span<const std::string_view> script_digests;
  std::span<const DocumentDigests> documents;  // sorted by key

  // The file stored under `key`, decompressed anew into a buffer of the caller's. A key the table
  // does not hold and a stream that does not decompress to the recorded size both give nothing.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The global script digests followed by the inline-script digests of the document `key` (the
  // global list alone for a key without a list of its own).
  std::vector<std::string_view> digests(std::string_view key) const;

  std::size_t stored_bytes() const;  // sum of the compressed streams, each shared stream once
  std::size_t file_bytes() const;    // sum of the files' sizes, per key
};

// The table built from the exported front end when the program was built (empty when there was no
// export).
const AssetTable& packaged_front_end();

}  // namespace config
