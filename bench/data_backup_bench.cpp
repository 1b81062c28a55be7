// Time of one accepted snapshot write of a 1 MiB domain text with full durability (file and
// folder synced) on the real file system, reported as the median and the 95th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_backup/data_backup.h"

namespace {

// A todos-like text of about `size` bytes: JSON with quotes to escape and non-ASCII letters.
std::string domain_text(std::size_t size) {
  std::string text = "{";
  for (int i = 0; text.size() < size; ++i) {
    if (i > 0) text += ',';
    text += "\"2024-03-" + std::to_string(10 + i % 20) + "-" + std::to_string(i) +
            "\":[{\"id\":\"6f1c2d3e-0000-4000-8000-" + std::to_string(100000000000 + i) +
            "\",\"text\":\"할 일 " + std::to_string(i) + " — buy milk\",\"done\":false,\"order\":" + std::to_string(i) +
            "}]";
  }
  text += "}";
  return text;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void BM_DataBackupWrite1MiB(benchmark::State& state) {
  char pattern[] = "/tmp/data_backup_bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::path root = pattern;
  data_backup::DataBackup store{root / "data-backup", "1.4.5"};
  std::string data = domain_text(1 << 20);
  std::uint64_t rev = 1;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    data[data.size() - 4] = static_cast<char>('0' + rev % 10);  // inside the last order number
    auto start = std::chrono::steady_clock::now();
    auto result = data_backup::data_backup_write(store, "todos", rev++, data);
    auto stop = std::chrono::steady_clock::now();
    if (!result.ok() || result.value().reason != "ok") {
      state.SkipWithError("write not accepted");
      break;
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  if (!milliseconds.empty()) {
    state.counters["p50_ms"] = percentile(milliseconds, 0.50);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_DataBackupWrite1MiB)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
