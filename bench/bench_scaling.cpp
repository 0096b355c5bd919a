// How the engine scales with threads: EncodeDocument and DecodeDocument of
// 200,000 lines of 0 to 160 bytes with 1, 2, 4, ... threads up to the
// hardware's count. The speedup against one thread is the figure to read:
// compare the bytes_per_second of the rows.
//
// The busy counter is the processor time of the whole process during the
// runs over the runs' wall time times the threads: how much of the time the
// threads spend working rather than waiting. Near 1 with a speedup well
// below the thread count means each core did less work per second with the
// others busy (shared caches and memory, clock, a host's other guests).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

constexpr std::size_t kLines = 200000;

const TMemoryDocument& Plain() {
  static const TMemoryDocument doc = [] {
    std::mt19937 rng(7);
    std::string text;
    for (std::size_t i = 0; i < kLines; ++i) {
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

double ProcessSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Processor and wall time of the timed parts of a benchmark's iterations.
class TBusy {
 public:
  void Start() {
    cpu_ -= ProcessSeconds();
    start_ = std::chrono::steady_clock::now();
  }
  void Stop() {
    wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    cpu_ += ProcessSeconds();
  }
  void Report(benchmark::State& state, unsigned jobs) const {
    if (wall_ > 0) state.counters["busy"] = cpu_ / (wall_ * jobs);
  }

 private:
  double cpu_ = 0;
  double wall_ = 0;
  std::chrono::steady_clock::time_point start_;
};

void Report(benchmark::State& state, int algorithm, unsigned jobs) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes(Plain())));
  state.SetLabel(AlgorithmInfo(algorithm).TagName.data() + std::string(", ") + std::to_string(jobs) + " threads");
}

void BM_Encode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  TMemoryDocument doc;
  TBusy busy;
  for (auto _ : state) {
    state.PauseTiming();
    doc = Plain();  // the previous result is freed here, untimed
    state.ResumeTiming();
    busy.Start();
    EncodeDocument(doc, algorithm, "benchmark", nullptr, TRunControl::WithJobs(jobs));
    busy.Stop();
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state, algorithm, jobs);
  busy.Report(state, jobs);
}

void BM_Decode(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const unsigned jobs = static_cast<unsigned>(state.range(1));
  TMemoryDocument encoded = Plain();
  EncodeDocument(encoded, algorithm, "benchmark");
  TMemoryDocument doc;
  TBusy busy;
  for (auto _ : state) {
    state.PauseTiming();
    doc = encoded;
    state.ResumeTiming();
    busy.Start();
    DecodeDocument(doc, algorithm, "benchmark", nullptr, TRunControl::WithJobs(jobs));
    busy.Stop();
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state, algorithm, jobs);
  busy.Report(state, jobs);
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
