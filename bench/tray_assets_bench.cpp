// The tray store's speed, each figure beside its yardstick in the same run:
//  - hashing a 256 MiB file with our SHA-256 against `sha256sum` of the same file;
//  - a 200 MiB upload in 2 MiB chunks through the command layer (begin, chunks, finish on the
//    headless shell, written, hashed and verified on the real file system) against `cp` of the
//    same file.
// Files live under $TMPDIR (default /tmp) and are removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/headless/headless_app.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/tray_assets_state.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHashFileBytes = 256u << 20;
constexpr std::size_t kUploadBytes = 200u << 20;
constexpr std::size_t kChunkBytes = 2u << 20;

// A fresh folder for this run, removed when the program ends. The path is kept outside the
// objects destroyed at exit, since the removal itself runs at exit.
const fs::path& bench_folder() {
  static const fs::path* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp ? tmp : "/tmp") / "tray_assets_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* made = new fs::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(bench_folder(), ignored);
    });
    return made;
  }();
  return *folder;
}

std::vector<char> random_bytes(std::size_t size) {
  std::vector<char> bytes(size);
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

// A file of `size` random bytes, made once.
fs::path random_file(const std::string& name, std::size_t size) {
  fs::path path = bench_folder() / name;
  if (!fs::exists(path)) {
    auto bytes = random_bytes(size);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

void run_or_fail(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_HashFile256MiB_Ours(benchmark::State& state) {
  fs::path file = random_file("hash.bin", kHashFileBytes);
  for (auto _ : state) {
    auto hashed = tray_assets::hash_file(data_backup::real_file_system(), file);
    if (!hashed.ok()) state.SkipWithError("hash_file failed");
    benchmark::DoNotOptimize(hashed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashFileBytes));
}
BENCHMARK(BM_HashFile256MiB_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HashFile256MiB_Sha256sum(benchmark::State& state) {
  fs::path file = random_file("hash.bin", kHashFileBytes);
  for (auto _ : state) run_or_fail(state, "sha256sum '" + file.string() + "' > /dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashFileBytes));
}
BENCHMARK(BM_HashFile256MiB_Sha256sum)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

shell::Answer answer_of(std::future<shell::Answer> future) { return future.get(); }

void BM_Upload200MiB_Commands(benchmark::State& state) {
  fs::path store_dir = bench_folder() / "store";
  shell::Builder builder;
  builder.invoke_handler(app::dispatch_command).setup([store_dir](const shell::AppHandle& app) {
    app.manage(std::make_shared<tray_assets::TrayAssets>(store_dir));
    return shell::Result<void>();
  });
  shell::headless::HeadlessApp program(std::move(builder), shell::headless::test_context());
  auto& backend = program.backend();
  auto content = random_bytes(kUploadBytes);
  std::uint64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(content.data(), &++round, sizeof round);  // new content each round: nothing is found stored
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::size_t at = 0; at < content.size(); at += kChunkBytes)
      chunks.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(at),
                          content.begin() + static_cast<std::ptrdiff_t>(std::min(at + kChunkBytes, content.size())));
    state.ResumeTiming();

    auto begun = answer_of(backend.invoke("main", "tray_asset_upload_begin",
                                          shell::Json{{"size", kUploadBytes}, {"mime", ""}, {"ext", "bin"}}));
    if (begun.kind != shell::Answer::Kind::json) {
      state.SkipWithError(("begin: " + begun.error).c_str());
      break;
    }
    std::string id = begun.json.get<std::string>();
    std::size_t offset = 0;
    for (auto& chunk : chunks) {
      std::size_t size = chunk.size();
      auto appended = answer_of(backend.invoke_raw("main", "tray_asset_upload_chunk", std::move(chunk),
                                                   {{"x-upload-id", id}, {"x-offset", std::to_string(offset)}}));
      if (appended.kind != shell::Answer::Kind::json) state.SkipWithError(("chunk: " + appended.error).c_str());
      offset += size;
    }
    auto finished = answer_of(backend.invoke("main", "tray_asset_upload_finish", shell::Json{{"uploadId", id}}));
    if (finished.kind != shell::Answer::Kind::json) state.SkipWithError(("finish: " + finished.error).c_str());

    state.PauseTiming();
    fs::remove_all(store_dir);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Upload200MiB_Commands)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Upload200MiB_Cp(benchmark::State& state) {
  fs::path file = random_file("upload.bin", kUploadBytes);
  fs::path copy = bench_folder() / "copy.bin";
  for (auto _ : state) {
    run_or_fail(state, "cp '" + file.string() + "' '" + copy.string() + "'");
    state.PauseTiming();
    fs::remove(copy);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Upload200MiB_Cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same copy made durable, as the upload's finish makes its file before naming it.
void BM_Upload200MiB_CpThenSync(benchmark::State& state) {
  fs::path file = random_file("upload.bin", kUploadBytes);
  fs::path copy = bench_folder() / "copy.bin";
  for (auto _ : state) {
    run_or_fail(state, "cp '" + file.string() + "' '" + copy.string() + "' && sync '" + copy.string() + "'");
    state.PauseTiming();
    fs::remove(copy);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Upload200MiB_CpThenSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
