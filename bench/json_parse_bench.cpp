// Reading a 20 MiB command body: an object of 1.7 million keys, and a long array of arrays nested
// 512 deep, with the program's reader (with and without its member cap) and, for the keys, with
// the JSON library's own tree builder at smaller sizes for comparison. Reports time and the peak
// of heap bytes held while reading (counted by this program's operator new).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "shell/json.h"

namespace {

std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void count_new(void* p) {
  std::size_t now = heap_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  count_new(p);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  heap_now.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kBodyBytes = 20 * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// {"aaaaaaa":1,"aaaaaab":1,...} with `keys` distinct seven-letter keys, padded with blanks to
// `size` bytes when it is shorter.
std::string many_keys(std::size_t keys, std::size_t size = 0) {
  std::string text = "{";
  text.reserve(std::max(size, keys * 12 + 2));
  std::string key = "\"aaaaaaa\":1";
  for (std::size_t i = 0; i < keys; ++i) {
    std::size_t n = i;
    for (int k = 7; k >= 1; --k, n /= 26) key[k] = static_cast<char>('a' + n % 26);
    if (i) text += ',';
    text += key;
  }
  text += '}';
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

// [[[...[1]...]],[[...[1]...]],...]: chains of arrays 511 deep inside one array, `size` bytes.
std::string deep_arrays(std::size_t size) {
  const std::string chain = std::string(511, '[') + "1" + std::string(511, ']');
  std::string text = "[";
  text.reserve(size);
  while (text.size() + chain.size() + 2 <= size) {
    if (text.size() > 1) text += ',';
    text += chain;
  }
  text += ']';
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

// Times reading `text` and reports the peak heap held by reading (the text itself excluded).
template <typename Read>
void measure(benchmark::State& state, const std::string& text, Read read) {
  double peak = 0;
  bool ok = false;
  for (auto _ : state) {
    std::size_t before = heap_now.load();
    heap_peak.store(before);
    {
      auto result = read(text);
      ok = result.ok();
      benchmark::DoNotOptimize(result);
    }
    peak = std::max(peak, static_cast<double>(heap_peak.load() - before) / kMiB);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["taken"] = ok ? 1 : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

struct LibraryResult {
  shell::Json value;
  bool ok() const { return !value.is_discarded(); }
};

const shell::JsonReadOptions kCommandOptions{.refuse_duplicate_keys = true, .replace_lone_surrogates = true};

// The body as a command receives it, with the member cap.
void BM_CommandBody_1_7M_Keys_20MiB(benchmark::State& state) {
  const std::string text = many_keys(1'700'000, kBodyBytes);
  measure(state, text, [](const std::string& t) { return shell::parse_json(t, kCommandOptions); });
}
BENCHMARK(BM_CommandBody_1_7M_Keys_20MiB)->Unit(benchmark::kMillisecond);

// The same body read whole, without the member cap: the reader's own cost for 1.7M keys.
void BM_Uncapped_1_7M_Keys_20MiB(benchmark::State& state) {
  const std::string text = many_keys(1'700'000, kBodyBytes);
  shell::JsonReadOptions options = kCommandOptions;
  options.max_members = std::numeric_limits<std::size_t>::max();
  measure(state, text, [&options](const std::string& t) { return shell::parse_json(t, options); });
}
BENCHMARK(BM_Uncapped_1_7M_Keys_20MiB)->Unit(benchmark::kMillisecond);

void BM_CommandBody_DeepArrays_20MiB(benchmark::State& state) {
  const std::string text = deep_arrays(kBodyBytes);
  measure(state, text, [](const std::string& t) { return shell::parse_json(t, kCommandOptions); });
}
BENCHMARK(BM_CommandBody_DeepArrays_20MiB)->Unit(benchmark::kMillisecond);

// The same text read whole, without the cap on arrays and objects.
void BM_Uncapped_DeepArrays_20MiB(benchmark::State& state) {
  const std::string text = deep_arrays(kBodyBytes);
  shell::JsonReadOptions options = kCommandOptions;
  options.max_containers = std::numeric_limits<std::size_t>::max();
  measure(state, text, [&options](const std::string& t) { return shell::parse_json(t, options); });
}
BENCHMARK(BM_Uncapped_DeepArrays_20MiB)->Unit(benchmark::kMillisecond);

void BM_LibraryTreeBuilder_DeepArrays_20MiB(benchmark::State& state) {
  const std::string text = deep_arrays(kBodyBytes);
  measure(state, text, [](const std::string& t) { return LibraryResult{shell::Json::parse(t, nullptr, false)}; });
}
BENCHMARK(BM_LibraryTreeBuilder_DeepArrays_20MiB)->Unit(benchmark::kMillisecond);

// 20 MiB of "[": refused at the 513th level.
void BM_CommandBody_TooDeep_20MiB(benchmark::State& state) {
  const std::string text(kBodyBytes, '[');
  measure(state, text, [](const std::string& t) { return shell::parse_json(t, kCommandOptions); });
}
BENCHMARK(BM_CommandBody_TooDeep_20MiB)->Unit(benchmark::kMillisecond);

// Growth with the number of keys: the program's reader and the library's own ordered tree builder.
void BM_Uncapped_Keys(benchmark::State& state) {
  const std::string text = many_keys(static_cast<std::size_t>(state.range(0)));
  shell::JsonReadOptions options = kCommandOptions;
  options.max_members = std::numeric_limits<std::size_t>::max();
  measure(state, text, [&options](const std::string& t) { return shell::parse_json(t, options); });
}
BENCHMARK(BM_Uncapped_Keys)->Arg(12'500)->Arg(25'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_LibraryTreeBuilder_Keys(benchmark::State& state) {
  const std::string text = many_keys(static_cast<std::size_t>(state.range(0)));
  measure(state, text, [](const std::string& t) { return LibraryResult{shell::Json::parse(t, nullptr, false)}; });
}
BENCHMARK(BM_LibraryTreeBuilder_Keys)->Arg(12'500)->Arg(25'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
