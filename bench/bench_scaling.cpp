// How the engine scales with threads: EncodeDocument and DecodeDocument of
// 200,000 lines of 0 to 160 bytes with 1, 2, 4, ... threads up to the
// hardware's count. The speedup against one thread is the figure to read:
// compare the bytes_per_second of the rows.
//
// BM_*Apart is what the machine itself gives: the same lines cut into one
// document per thread, each encoded or decoded by a one-thread run of its
// own, all at once. Nothing is shared but the hardware, so the rows show how
// much a core slows down when the others are busy (shared caches, memory,
// clock, a host's other guests); the engine's rows can come near these, not
// beyond.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

constexpr std::size_t kLines = 200000;

std::string PlainText(std::size_t first, std::size_t end) {
  std::mt19937 rng(7);
  std::string text;
  for (std::size_t i = 0; i < end; ++i) {
    const std::size_t n = rng() % 161;
    for (std::size_t k = 0; k < n; ++k) {
      const char ch = static_cast<char>(32 + rng() % 95);
      if (i >= first) text += ch;
    }
    if (i >= first) text += "\r\n";
  }
  return text;
}

const TMemoryDocument& Plain() {
  static const TMemoryDocument doc = TMemoryDocument::FromText(PlainText(0, kLines));
  return doc;
}

std::size_t Bytes(const TMemoryDocument& doc) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < doc.Count(); ++i) n += doc.Line(i).size();
  return n;
}

void Report(benchmark::State& state, int algorithm, unsigned jobs) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes(Plain())));
  state.SetLabel(AlgorithmInfo(algorithm).TagName.data() + std::string(", ") + std::to_string(jobs) + " threads");
}

void BM_Encode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  TMemoryDocument doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc = Plain();  // the previous result is freed here, untimed
    state.ResumeTiming();
    EncodeDocument(doc, algorithm, "benchmark", nullptr, jobs);
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state, algorithm, jobs);
}

void BM_Decode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  TMemoryDocument encoded = Plain();
  EncodeDocument(encoded, algorithm, "benchmark", nullptr, 0u);
  TMemoryDocument doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc = encoded;
    state.ResumeTiming();
    DecodeDocument(doc, algorithm, "benchmark", nullptr, jobs);
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state, algorithm, jobs);
}

// The lines of Plain() as one document per thread.
std::vector<TMemoryDocument> Parts(unsigned jobs) {
  std::vector<TMemoryDocument> parts;
  for (unsigned k = 0; k < jobs; ++k) {
    parts.push_back(TMemoryDocument::FromText(PlainText(kLines * k / jobs, kLines * (k + 1) / jobs)));
  }
  return parts;
}

void Apart(benchmark::State& state, bool decode) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  std::vector<TMemoryDocument> inputs = Parts(jobs);
  if (decode) {
    for (TMemoryDocument& part : inputs) EncodeDocument(part, algorithm, "benchmark", nullptr, 1u);
  }
  std::vector<TMemoryDocument> parts;
  for (auto _ : state) {
    state.PauseTiming();
    parts = inputs;
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (TMemoryDocument& part : parts) {
      threads.emplace_back([&part, algorithm, decode] {
        if (decode) {
          DecodeDocument(part, algorithm, "benchmark", nullptr, 1u);
        } else {
          EncodeDocument(part, algorithm, "benchmark", nullptr, 1u);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  Report(state, algorithm, jobs);
}

void BM_EncodeApart(benchmark::State& state) { Apart(state, false); }
void BM_DecodeApart(benchmark::State& state) { Apart(state, true); }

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
BENCHMARK(BM_EncodeApart)->Apply(Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeApart)->Apply(Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
