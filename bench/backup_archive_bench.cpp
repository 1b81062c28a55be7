// Side by side in one run, over the same 1 GiB of stored files (16 files of 64 MiB in a tray store
// layout under /tmp): `cp` of the files; the archive's entries written as the export writes them
// (stored files filled on several threads, CRC-32 and SHA-256 proved while the bytes pass); the
// streaming reader reading that archive back in order (as an import reads it) and the export's
// read-back check (entries proved on several threads); a whole export (file checks, writing,
// sync, read-back check, rename) against `cp` followed by `sync`; and a whole import of the
// archive into an empty store (begin, 4 MiB chunks, finish, commit) against `cp` of the archive.
// Every run starts from a warm page cache, as the files were just written, and after a `sync`.
// Ratios are reported as counters (above 1: faster than what it is compared with).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "backup_archive/archive_reader.h"
#include "backup_archive/archive_writer.h"
#include "backup_archive/backup_jobs.h"
#include "backup_archive/entry_plan.h"
#include "backup_archive/entry_writing.h"
#include "backup_archive/export_run.h"
#include "backup_archive/import_commit.h"
#include "backup_archive/import_job.h"
#include "backup_archive/read_back_check.h"
#include "backup_archive/worker_threads.h"

namespace {

using namespace backup_archive;
using std::filesystem::path;

constexpr std::size_t kFiles = 16;
constexpr std::size_t kFileBytes = 64 << 20;

struct Store {
  path root;
  path assets;
  std::vector<ExportAsset> listed;
  Manifest manifest;
  std::string manifest_json;
  std::string payload = "{\"version\":1}";
  // The CRC-32 of each file's entry, known before writing as the export's file check knows it.
  std::map<std::string, std::uint32_t> crcs;
};

// Made once per process.
Store& store() {
  static Store* made = [] {
    auto* s = new Store;
    char pattern[] = "/tmp/backup_archive_bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    s->root = pattern;
    s->assets = s->root / "tray-assets";
    std::mt19937_64 random(1);
    std::string content(kFileBytes, '\0');
    s->manifest.app_version = "bench";
    s->manifest.data = {s->payload.size(), sha256_hex_of(s->payload)};
    for (std::size_t i = 0; i < kFiles; ++i) {
      for (std::size_t at = 0; at + 8 <= content.size(); at += 8) {
        std::uint64_t word = random();
        std::memcpy(content.data() + at, &word, 8);
      }
      std::string sha = sha256_hex_of(content);
      std::string name = sha.substr(0, 32) + ".bin";
      path file = backup_asset_path(s->assets, name);
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
      s->listed.push_back({name, false});
      s->crcs[asset_entry_name(name)] = Crc32::of(content);
      s->manifest.assets.push_back({name, content.size(), sha, std::nullopt});
    }
    s->manifest_json = manifest_text(s->manifest);
    return s;
  }();
  return *made;
}

// Every timed step starts with no dirty pages left by the one before, so none pays for another's
// write-back.
double seconds_of(const std::function<void()>& work) {
  ::sync();
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `cp` of `from` (a folder or a file) and, when asked, `sync`.
double cp_seconds(const path& from, bool then_sync) {
  path copy = store().root / "copy";
  std::filesystem::remove_all(copy);
  double seconds = seconds_of([&] {
    std::string command = "cp -r '" + from.string() + "' '" + copy.string() + "'" + (then_sync ? " && sync" : "");
    if (std::system(command.c_str()) != 0) std::abort();
  });
  std::filesystem::remove_all(copy);
  return seconds;
}

// Writes the archive of the store into `archive` as the export writes it and answers its size.
std::uint64_t write_archive_file(const path& archive) {
  Store& s = store();
  auto& fs = file_system::real_file_system();
  auto file = fs.create_file(archive);
  if (!file.ok()) std::abort();
  ArchiveWriter writer(*file.value());
  std::atomic<std::uint64_t> done{0};
  EntrySources sources{s.manifest_json, s.payload, s.crcs, fs, s.assets};
  if (write_planned_entries(writer, build_entry_plan(s.manifest, s.manifest_json.size()), sources, done,
                            backup_worker_count()))
    std::abort();
  if (!writer.finish_archive().ok() || !file.value()->close().ok()) std::abort();
  return writer.offset();
}

void BM_WriteAndReadBackOneGiB(benchmark::State& state) {
  Store& s = store();
  path archive = s.root / "bench.zip";
  for (auto _ : state) {
    double cp = cp_seconds(s.assets, false);
    std::uint64_t size = 0;
    double write = seconds_of([&] { size = write_archive_file(archive); });
    double read = seconds_of([&] {
      auto in = file_system::real_file_system().open_read(archive);
      ArchiveReader reader(size);
      NullSink sink;
      std::string block(kReadBlockBytes, '\0');
      for (;;) {
        std::size_t got = in.value()->read(block.data(), block.size()).value();
        if (got == 0) break;
        if (!reader.feed(std::string_view(block).substr(0, got), sink).ok()) std::abort();
      }
      if (!reader.finish().ok()) std::abort();
    });
    double check = seconds_of([&] {
      auto in = file_system::real_file_system().open_read(archive);
      std::atomic<std::uint64_t> done{0};
      if (!check_archive_file(*in.value(), size, done, backup_worker_count()).ok()) std::abort();
    });
    state.SetIterationTime(write + read);
    state.counters["cp_s"] = cp;
    state.counters["write_s"] = write;
    state.counters["read_s"] = read;
    state.counters["check_s"] = check;
    state.counters["write_speed_vs_cp"] = cp / write;
    state.counters["read_speed_vs_write"] = write / read;
    state.counters["check_speed_vs_write"] = write / check;
    std::filesystem::remove(archive);
  }
}
BENCHMARK(BM_WriteAndReadBackOneGiB)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ExportOneGiB(benchmark::State& state) {
  Store& s = store();
  path downloads = s.root / "Downloads";
  for (auto _ : state) {
    double cp = cp_seconds(s.assets, true);
    std::atomic<std::uint64_t> done{0}, total{0};
    ExportContext context{"be7c4", s.listed, "2026-04-23", s.payload, s.assets, downloads, 0, "bench", nullptr,
                          done, total, file_system::real_file_system()};
    ExportOutcome outcome;
    double seconds = seconds_of([&] { outcome = run_export(context); });
    if (!std::holds_alternative<ExportResult>(outcome)) std::abort();
    state.SetIterationTime(seconds);
    state.counters["cp_sync_s"] = cp;
    state.counters["export_s"] = seconds;
    state.counters["export_speed_vs_cp"] = cp / seconds;
    std::filesystem::remove_all(downloads);
  }
}
BENCHMARK(BM_ExportOneGiB)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

// The page sends an archive in chunks of at most 4 MiB; the import stages every file (the store is
// empty), checks each entry while it streams, and the commit installs and verifies every file.
void BM_ImportOneGiB(benchmark::State& state) {
  Store& s = store();
  path archive = s.root / "import.zip";
  std::uint64_t size = write_archive_file(archive);
  auto& fs = file_system::real_file_system();
  for (auto _ : state) {
    double cp = cp_seconds(archive, false);
    path target = s.root / "imported-store";
    std::filesystem::create_directories(target);
    BackupJobs jobs;
    double seconds = seconds_of([&] {
      auto id = backup_import_begin(jobs, target, size, nullptr, fs);
      if (!id.ok()) std::abort();
      auto in = fs.open_read(archive);
      std::string block(kMaxImportChunkBytes, '\0');
      for (std::uint64_t sent = 0;;) {
        std::size_t got = in.value()->read(block.data(), block.size()).value();
        if (got == 0) break;
        auto received = backup_import_chunk(jobs, std::string_view(block).substr(0, got), id.value(), std::to_string(sent));
        if (!received.ok()) std::abort();
        sent += got;
      }
      if (!backup_import_finish(jobs, id.value()).ok()) std::abort();
      auto committed = backup_import_commit(jobs, id.value(), {});
      if (!committed.ok() || committed.value().added != kFiles) std::abort();
      backup_import_cancel(jobs, id.value());
    });
    state.SetIterationTime(seconds);
    state.counters["cp_archive_s"] = cp;
    state.counters["import_s"] = seconds;
    state.counters["import_speed_vs_cp"] = cp / seconds;
    std::filesystem::remove_all(target);
  }
  std::filesystem::remove(archive);
}
BENCHMARK(BM_ImportOneGiB)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(store().root);
  return 0;
}
