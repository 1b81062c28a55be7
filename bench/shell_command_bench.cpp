// A command's round trip through the shell on the headless back end: the page's request is routed
// on the main thread to the command handler, which answers from a task, and the answer comes back
// to the caller. Measures the shell's own cost for small JSON calls and for 2 MiB raw bodies.
#include <benchmark/benchmark.h>

#include "shell/headless/headless_app.h"

namespace {

shell::Builder echo_builder() {
  shell::Builder builder;
  builder.invoke_handler([](const shell::AppHandle& app, shell::CommandRequest& request) {
    app.runtime().spawn([responder = request.responder, size = request.raw_body() ? request.raw_body()->bytes.size() : 0,
                         args = request.json_args() ? *request.json_args() : shell::Json()] {
      if (size > 0) {
        responder.resolve(size);
      } else {
        responder.resolve(args);
      }
    });
    return true;
  });
  return builder;
}

void BM_JsonRoundTrip(benchmark::State& state) {
  shell::headless::HeadlessApp app(echo_builder(), shell::headless::test_context());
  const shell::Json args{{"domain", "todos"}, {"rev", 42}, {"data", "[]"}};
  for (auto _ : state) {
    auto answer = app.backend().invoke("main", "echo", args).get();
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_JsonRoundTrip);

void BM_RawBodyRoundTrip(benchmark::State& state) {
  shell::headless::HeadlessApp app(echo_builder(), shell::headless::test_context());
  const std::vector<std::uint8_t> body(2 * 1024 * 1024, 0x5A);
  for (auto _ : state) {
    auto answer = app.backend().invoke_raw("main", "chunk", body, {{"x-job", "1"}, {"x-offset", "0"}}).get();
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_RawBodyRoundTrip);

}  // namespace

BENCHMARK_MAIN();
