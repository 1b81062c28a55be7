// The tray store's speed, each figure beside its yardstick in the same run:
//  - hashing a 256 MiB file with our SHA-256 against `sha256sum` of the same file;
//  - a 200 MiB upload in 2 MiB chunks through the command layer (begin, chunks, finish on the
//    headless shell, written, hashed and verified on the real file system) against `cp` and
//    `cp` + `sync` of a file of the same size, taken in turn in every round.
// Files live under $TMPDIR (default /tmp) and are removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "file_system/file_system.h"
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
    auto hashed = tray_assets::hash_file(file_system::real_file_system(), file);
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

using Clock = std::chrono::steady_clock;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The chunk at `at`, copied into memory of its own as the shell's body reader does when a request
// arrives: a page sends one chunk and waits for its answer, so only the chunk in flight is held.
std::vector<std::uint8_t> chunk_at(const std::vector<char>& content, std::size_t at) {
  auto end = content.begin() + static_cast<std::ptrdiff_t>(std::min(at + kChunkBytes, content.size()));
  return std::vector<std::uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(at), end);
}

// One 200 MiB upload through the command layer; answers false (after reporting) when a command fails.
bool upload_once(benchmark::State& state, shell::headless::HeadlessBackend& backend, const std::vector<char>& content,
                 double& chunks_ms, double& finish_ms) {
  auto start = Clock::now();
  auto begun = answer_of(backend.invoke("main", "tray_asset_upload_begin",
                                        shell::Json{{"size", kUploadBytes}, {"mime", ""}, {"ext", "bin"}}));
  if (begun.kind != shell::Answer::Kind::json) {
    state.SkipWithError(("begin: " + begun.error).c_str());
    return false;
  }
  std::string id = begun.json.get<std::string>();
  for (std::size_t offset = 0; offset < content.size(); offset += kChunkBytes) {
    auto appended = answer_of(backend.invoke_raw("main", "tray_asset_upload_chunk", chunk_at(content, offset),
                                                 {{"x-upload-id", id}, {"x-offset", std::to_string(offset)}}));
    if (appended.kind != shell::Answer::Kind::json) {
      state.SkipWithError(("chunk: " + appended.error).c_str());
      return false;
    }
  }
  chunks_ms = millis_since(start);
  auto finishing = Clock::now();
  auto finished = answer_of(backend.invoke("main", "tray_asset_upload_finish", shell::Json{{"uploadId", id}}));
  if (finished.kind != shell::Answer::Kind::json) {
    state.SkipWithError(("finish: " + finished.error).c_str());
    return false;
  }
  finish_ms = millis_since(finishing);
  return true;
}

double timed_command_ms(benchmark::State& state, const std::string& command) {
  auto start = Clock::now();
  run_or_fail(state, command);
  return millis_since(start);
}

// The chunks, each arriving as above, written in order to a new file and flushed to the disk: the
// least any upload of them costs on this machine, without hashing or checking.
double plain_write_ms(benchmark::State& state, const std::vector<char>& content, const fs::path& path) {
  auto start = Clock::now();
  auto file = file_system::real_file_system().create_file(path);
  bool ok = file.ok();
  for (std::size_t at = 0; ok && at < content.size(); at += kChunkBytes) {
    auto chunk = chunk_at(content, at);
    ok = file.value()->append(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size())).ok();
  }
  ok = ok && file.value()->sync().ok() && file.value()->close().ok();
  if (!ok) state.SkipWithError("plain write failed");
  return millis_since(start);
}

// A 200 MiB upload (begin, 100 chunks of 2 MiB, finish with the durable write, the read-back
// check and the rename) taken in turn with `cp` of a file of the same size, `cp` followed by
// `sync` of the copy, a plain write of the same chunks with a flush, and SHA-256 of the content in
// memory (the content's name, which no upload can skip), so all meet the same load. The time is
// the upload's; the counters give each yardstick and the upload's speed as a share of it (the
// goal: at least 0.5 of cp).
void BM_Upload200MiB_AgainstCp(benchmark::State& state) {
  fs::path store_dir = bench_folder() / "store";
  fs::path file = random_file("upload.bin", kUploadBytes);
  fs::path copy = bench_folder() / "copy.bin";
  shell::Builder builder;
  builder.invoke_handler(app::dispatch_command).setup([store_dir](const shell::AppHandle& app) {
    app.manage(std::make_shared<tray_assets::TrayAssets>(store_dir));
    return base::Result<void>();
  });
  shell::headless::HeadlessApp program(std::move(builder), shell::headless::test_context());
  auto content = random_bytes(kUploadBytes);
  std::uint64_t round = 0;
  double upload_ms = 0, chunks_ms = 0, finish_ms = 0, cp_ms = 0, cp_sync_ms = 0, write_ms = 0, hash_ms = 0;
  for (auto _ : state) {
    std::memcpy(content.data(), &++round, sizeof round);  // new content each round: nothing is found stored
    auto hashing = Clock::now();
    benchmark::DoNotOptimize(tray_assets::asset_id_of(std::string_view(content.data(), content.size())));
    hash_ms += millis_since(hashing);
    cp_ms += timed_command_ms(state, "cp '" + file.string() + "' '" + copy.string() + "'");
    fs::remove(copy);
    cp_sync_ms += timed_command_ms(state, "cp '" + file.string() + "' '" + copy.string() + "' && sync '" +
                                              copy.string() + "'");
    fs::remove(copy);
    write_ms += plain_write_ms(state, content, copy);
    fs::remove(copy);

    double chunks_round = 0, finish_round = 0;
    if (!upload_once(state, program.backend(), content, chunks_round, finish_round)) break;
    state.SetIterationTime((chunks_round + finish_round) / 1000.0);
    upload_ms += chunks_round + finish_round;
    chunks_ms += chunks_round;
    finish_ms += finish_round;
    fs::remove_all(store_dir);
  }
  double rounds = static_cast<double>(state.iterations());
  if (rounds == 0 || upload_ms == 0) return;
  state.counters["chunks_ms"] = chunks_ms / rounds;
  state.counters["finish_ms"] = finish_ms / rounds;
  state.counters["cp_ms"] = cp_ms / rounds;
  state.counters["cp_sync_ms"] = cp_sync_ms / rounds;
  state.counters["write_sync_ms"] = write_ms / rounds;
  state.counters["hash_ms"] = hash_ms / rounds;
  state.counters["of_cp"] = cp_ms / upload_ms;
  state.counters["of_cp_sync"] = cp_sync_ms / upload_ms;
  state.counters["of_write_sync"] = write_ms / upload_ms;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_Upload200MiB_AgainstCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
