/*
 * Builds complete sample backup archives in memory for tests, with the real ArchiveWriter and
 * entry plan. MemoryOutput receives the archive and records each write at its offset; it can fail
 * once a byte count would be passed. write_sample derives a Manifest from a payload and
 * StoredFiles and renders its JSON. It then writes every planned entry through add_bytes_entry and
 * finish_archive, throwing on any writer error. stored_file and webp_bytes make the inputs, and
 * stored_file names each asset after its content.
 */
#pragma once
// Test-only helpers: small valid archives built with the real writer into memory.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backup_archive/archive_writer.h"
#include "backup_archive/checksums.h"
#include "backup_archive/entry_plan.h"
#include "backup_archive/manifest.h"

namespace backup_archive::testing {

// A WritableFile that keeps its bytes in memory, or only counts them.
class MemoryOutput final : public file_system::WritableFile {
 public:
  explicit MemoryOutput(bool keep = true) : keep_(keep) {}
  file_system::IoResult<void> append(std::string_view bytes) override { return write_at(data.size(), bytes); }
  file_system::IoResult<void> write_at(std::uint64_t offset, std::string_view bytes) override {
    // The sum counts bytes already written plus this write, so fail_after = 0 fails the first
    // write; a refused write changes neither data nor the counters.
    if (fail_errno != 0 && written + bytes.size() > fail_after) return file_system::IoError::from_errno(fail_errno);
    if (keep_) {
      // Writing past the end pads with zero bytes, so placed entries can be filled out of order
      // and later writes land in the gap.
      if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), '\0');
      data.replace(offset, bytes.size(), bytes);
    }
    written += bytes.size();
    ++writes;
    return {};
  }
  file_system::IoResult<void> sync() override { return {}; }
  file_system::IoResult<void> close() override { return {}; }

  std::string data;
  std::uint64_t written = 0;
  int writes = 0;
  // When set, the write that would pass `fail_after` bytes in all fails with this errno.
  int fail_errno = 0;
  std::uint64_t fail_after = 0;

 private:
  // When false only written and writes advance and data stays empty, so tests can push gigabytes
  // through without holding them.
  bool keep_;
};

struct StoredFile {
  std::string name;  // asset name
  std::string content;
  std::string thumb;  // empty: none
};

inline std::string asset_name_for(const std::string& content, const std::string& ext) {
  // The first 32 hex digits of the content's SHA-256 plus the extension, so equal contents with
  // the same extension get the same name.
  return sha256_hex_of(content).substr(0, 32) + "." + ext;
}

inline StoredFile stored_file(std::string content, std::string ext, std::string thumb = {}) {
  // The name is taken before content is moved into the result.
  std::string name = asset_name_for(content, ext);
  return {name, std::move(content), std::move(thumb)};
}

// A minimal WebP file of `size` bytes (at least 20).
inline std::string webp_bytes(std::size_t size, char fill = 'w') {
  std::string bytes = "RIFF";
  // The RIFF size counts everything after the first 8 bytes, stored little-endian by the loop;
  // size 40 gives 32.
  std::uint32_t riff = static_cast<std::uint32_t>(size - 8);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((riff >> shift) & 0xFF));
  bytes += "WEBPVP8 ";
  // The chunk size leaves out the 20 header bytes (4 RIFF, 4 size, 8 "WEBPVP8 ", 4 chunk size), so
  // size 40 gives 20.
  std::uint32_t chunk = static_cast<std::uint32_t>(size - 20);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((chunk >> shift) & 0xFF));
  bytes.resize(size, fill);
  return bytes;
}

struct SampleArchive {
  Manifest manifest;
  std::string manifest_json;
  std::string payload;
  std::vector<StoredFile> files;
  std::string bytes;
};

inline Manifest manifest_for(const std::string& payload, const std::vector<StoredFile>& files) {
  Manifest manifest;
  manifest.created_at = 1'776'000'000'000;
  manifest.app_version = "1.4.5";
  manifest.data = {payload.size(), sha256_hex_of(payload)};
  for (const StoredFile& file : files) {
    AssetEntry entry{file.name, file.content.size(), sha256_hex_of(file.content), std::nullopt};
    // A thumbnail is recorded only for a non-empty thumb, matching StoredFile's rule that empty
    // means none.
    if (!file.thumb.empty()) entry.thumb = FileSum{file.thumb.size(), sha256_hex_of(file.thumb)};
    manifest.assets.push_back(entry);
  }
  return manifest;
}

// Writes the archive the way the export does; the stamp is fixed so tests can compare bytes.
inline SampleArchive write_sample(std::string payload, std::vector<StoredFile> files,
                                  DosStamp stamp = {0x6000, 0x5C97}) {
  SampleArchive sample;
  sample.payload = std::move(payload);
  sample.files = std::move(files);
  sample.manifest = manifest_for(sample.payload, sample.files);
  sample.manifest_json = manifest_text(sample.manifest);
  MemoryOutput out;
  ArchiveWriter writer(out, stamp);
  // The plan fixes order and names. Each entry's bytes are picked by its kind, and every entry
  // except the manifest is proved against the plan's SHA-256.
  for (const PlannedEntry& entry : build_entry_plan(sample.manifest, sample.manifest_json.size())) {
    ArchiveResult<void> status;
    if (entry.kind == EntryKind::manifest) {
      status = writer.add_bytes_entry(entry.entry_name, sample.manifest_json, std::nullopt);
    } else if (entry.kind == EntryKind::data) {
      status = writer.add_bytes_entry(entry.entry_name, sample.payload, entry.sha256);
    } else {
      const StoredFile& file = sample.files[entry.asset_index];
      // Asset and thumbnail entries both find their StoredFile through asset_index.
      const std::string& bytes = entry.kind == EntryKind::asset ? file.content : file.thumb;
      status = writer.add_bytes_entry(entry.entry_name, bytes, entry.sha256);
    }
    if (!status.ok()) throw std::runtime_error(render_archive_error(status.error()));
  }
  if (auto status = writer.finish_archive(); !status.ok()) throw std::runtime_error(render_archive_error(status.error()));
  sample.bytes = std::move(out.data);
  return sample;
}

// The archive of the robustness tests: a payload, one file with a thumbnail and one without.
inline SampleArchive small_sample() {
  return write_sample("{\"todos\":[1,2,3]}",
                      {stored_file("first stored file", "png", webp_bytes(40)), stored_file("second", "txt")});
}

}  // namespace backup_archive::testing
