#pragma once
// Packaging of the exported front end: reads every exported file, compresses each distinct content
// once, computes the script digests that the page documents' content security policy lists, and
// writes the whole as a C++ source holding one constant `config::AssetTable`.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/asset_table.h"
#include "base/result.h"

namespace pack_web {

struct ExportedFile {
  std::string key;  // "/" + the path below the export folder, "/" as separator
  std::string content;
};

struct PackageEntry {
  std::string key;
  std::size_t blob = 0;  // index into Package::blobs
  std::size_t size = 0;  // size of the file before compression
};

struct Package {
  std::vector<std::string> blobs;     // Brotli streams, one per distinct file content
  std::vector<PackageEntry> entries;  // sorted by key
  std::vector<std::string> script_digests;
  std::vector<std::pair<std::string, std::vector<std::string>>> document_digests;  // sorted by key
};

// The name of the file that the export script touches after every export. It marks the export for
// the build and is not part of the front end.
inline constexpr std::string_view kExportStamp = ".ombrelute-exported";

// Every regular file below `root` except the export stamp, sorted by key. A missing folder is an
// empty export, so the program still builds before the front end has ever been exported.
base::Result<std::vector<ExportedFile>> read_export(const std::filesystem::path& root);

// Compresses and digests `files`. Fails only when the compressor does.
base::Result<Package> build_package(const std::vector<ExportedFile>& files);

// The text of each inline script element of `html` (one without a "src" attribute), exactly as
// written between its tags, in document order. Scripts inside comments are not scripts.
std::vector<std::string> inline_scripts(std::string_view html);

// "'sha256-" + standard Base64 (padded) of the SHA-256 of `text` + "'".
std::string script_digest(std::string_view text);

// A C++ source that defines `config::packaged_front_end()` over the constant form of `package`.
std::string table_source(const Package& package);

// The program's table type over the storage of `package`, for tests and for the packager's own
// report. `package` must outlive the view and stay unchanged.
class PackageView {
 public:
  explicit PackageView(const Package& package);
  PackageView(const PackageView&) = delete;
  PackageView& operator=(const PackageView&) = delete;

  const config::AssetTable& table() const { return table_; }

 private:
  std::vector<config::PackagedAsset> assets_;
  std::vector<std::string_view> script_digests_;
  std::vector<std::vector<std::string_view>> document_lists_;
  std::vector<config::DocumentDigests> documents_;
  config::AssetTable table_;
};

}  // namespace pack_web
