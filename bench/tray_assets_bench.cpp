// The tray store's speed, each figure beside its yardstick in the same run:
//  - hashing a 256 MiB file with our SHA-256 against `sha256sum` of the same file;
//  - a 200 MiB upload in 2 MiB chunks through the command layer (begin, chunks, finish on the
//    headless shell, written, hashed and verified on the real file system) against `cp` and
//    `cp` + `sync` of a file of the same size, taken in turn in every round.
// And what the thumbnails of hostile stored images cost (the `Thumb` benchmarks, each run alone
// with --benchmark_filter): the time, the processor time and the peak of the process's resident
// memory over the making, for one image and for several made at once as the thumbnail threads do:
//  - a 6000 x 6599 progressive JPEG of 2,081 scans (a few MiB; every scan is a pass over the
//    whole image), and one of 100 scans, the most a JPEG may have and still get a thumbnail;
//  - a 200 MiB file that is a WebP header (a 4000 x 3000 canvas) followed by filler.
// Files live under $TMPDIR (default /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "file_system/file_system.h"
#include "shell/headless/headless_app.h"
#include "tray_assets/asset_names.h"
#include "tray_assets/asset_thumbs.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/test_jpeg.h"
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

// ---- Thumbnails of hostile images ----

// A file of `size` bytes that begins as a WebP of a 4000 x 3000 canvas and goes on with filler,
// its container's length saying so.
std::string webp_header_file(std::size_t size) {
  auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
  };
  std::string head = "RIFF" + le(static_cast<std::uint32_t>(size - 8), 4) + "WEBPVP8X" + le(10, 4) + le(0, 4) + le(3999, 3) +
                     le(2999, 3) + "JUNK" + le(static_cast<std::uint32_t>(size - 38), 4);
  head.resize(size, 'j');
  return head;
}

std::uint64_t status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
  return 0;
}

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Stores `content` under `copies` names in a fresh store and makes their thumbnails at once, one
// thread each; reports the time, the processor time, the resident memory the process grew to
// over it and how many got a thumbnail.
void make_thumbnails(benchmark::State& state, const std::string& content, const char* ext, const char* mime) {
  auto copies = static_cast<int>(state.range(0));
  fs::path store_dir = bench_folder() / "thumbs";
  tray_assets::TrayAssets store(store_dir);
  std::vector<std::string> names;
  for (int copy = 0; copy < copies; ++copy) {
    std::string id = tray_assets::asset_id_of(content + std::to_string(copy));
    names.push_back(id + "." + ext);
    fs::path file = tray_assets::asset_path(store_dir, id, names.back());
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  double peak_mib = 0, cpu = 0;
  int made = 0;
  for (auto _ : state) {
    for (const auto& name : names) fs::remove(tray_assets::asset_path(store_dir, name.substr(0, 32), name.substr(0, 32) + ".thumb.webp"));
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    std::uint64_t before = status_kib("VmRSS:");
    double cpu_before = cpu_ms();
    auto start = Clock::now();
    std::vector<std::thread> threads;
    std::atomic<int> thumbs{0};
    for (const auto& name : names)
      threads.emplace_back([&store, &thumbs, name, mime] {
        auto result = tray_assets::make_stored_thumbnail(store, name, mime);
        if (result.ok() && result.value()) ++thumbs;
      });
    for (auto& thread : threads) thread.join();
    state.SetIterationTime(millis_since(start) / 1000.0);
    cpu += cpu_ms() - cpu_before;
    peak_mib = std::max(peak_mib, static_cast<double>(status_kib("VmHWM:") - before) / 1024.0);
    made = thumbs.load();
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_growth_MiB"] = peak_mib;
  state.counters["thumbnails"] = made;
  state.counters["file_MiB"] = static_cast<double>(content.size()) / 1048576.0;
  fs::remove_all(store_dir);
}

void BM_Thumb_Jpeg6000x6599_2081Scans(benchmark::State& state) {
  static const std::string jpeg = tray_assets::progressive_jpeg(6000, 6599, 2081);
  make_thumbnails(state, jpeg, "jpg", "image/jpeg");
}
BENCHMARK(BM_Thumb_Jpeg6000x6599_2081Scans)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Thumb_Jpeg6000x6599_100Scans(benchmark::State& state) {
  static const std::string jpeg = tray_assets::progressive_jpeg(6000, 6599, 100);
  make_thumbnails(state, jpeg, "jpg", "image/jpeg");
}
BENCHMARK(BM_Thumb_Jpeg6000x6599_100Scans)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Thumb_WebpHeader200MiB(benchmark::State& state) {
  static const std::string webp = webp_header_file(200u << 20);
  make_thumbnails(state, webp, "webp", "image/webp");
}
BENCHMARK(BM_Thumb_WebpHeader200MiB)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
