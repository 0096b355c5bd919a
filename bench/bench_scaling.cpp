// How the engine scales with threads: EncodeDocument and DecodeDocument of
// 200,000 lines of 0 to 160 bytes with 1, 2, 4, ... threads up to the
// hardware's count. The speedup against one thread is the figure to read:
// compare the bytes_per_second of the rows.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>

#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

const TMemoryDocument& Plain() {
  static const TMemoryDocument doc = [] {
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 200000; ++i) {
      const std::size_t n = rng() % 161;
      for (std::size_t k = 0; k < n; ++k) text += static_cast<char>(32 + rng() % 95);
      text += "\r\n";
    }
    return TMemoryDocument::FromText(text);
  }();
  return doc;
}

std::size_t Bytes(const TMemoryDocument& doc) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < doc.Count(); ++i) n += doc.Line(i).size();
  return n;
}

void BM_Encode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TMemoryDocument doc = Plain();
    state.ResumeTiming();
    EncodeDocument(doc, algorithm, "benchmark", nullptr, jobs);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes(Plain())));
  state.SetLabel(AlgorithmInfo(algorithm).TagName.data() + std::string(", ") + std::to_string(jobs) + " threads");
}

void BM_Decode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  TMemoryDocument encoded = Plain();
  EncodeDocument(encoded, algorithm, "benchmark", nullptr, 0u);
  for (auto _ : state) {
    state.PauseTiming();
    TMemoryDocument doc = encoded;
    state.ResumeTiming();
    DecodeDocument(doc, algorithm, "benchmark", nullptr, jobs);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes(Plain())));
  state.SetLabel(AlgorithmInfo(algorithm).TagName.data() + std::string(", ") + std::to_string(jobs) + " threads");
}

void Threads(benchmark::internal::Benchmark* b) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
    for (unsigned jobs = 1; jobs < cores; jobs *= 2) b->Args({algorithm, jobs});
    b->Args({algorithm, static_cast<int>(cores)});
  }
}

}  // namespace

BENCHMARK(BM_Encode)->Apply(Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Apply(Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
