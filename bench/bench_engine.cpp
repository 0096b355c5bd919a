// EncodeDocument and DecodeDocument per cipher on a generated text of 100,000
// lines of 0 to 160 bytes (fixed seed), on all of the hardware's threads.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

// Times the coding of whole documents in place: a shared plain text is built once, and a fresh
// copy is taken before each iteration with the clock paused. Both benchmarks read the algorithm
// index from argument 0 and end in Report, which turns the iteration count into rates and a label.
// Decoding first encodes the text once, before its loop, with the same algorithm and passphrase.
constexpr std::size_t kLines = 100000;

const TMemoryDocument& PlainText(std::size_t* bytes = nullptr) {
  // Summed while doc is initialised, on the first call only, so it may be read only after doc; the
  // CR LF breaks are not counted.
  static std::size_t total = 0;
  static const TMemoryDocument doc = [] {
    std::mt19937 rng(20061);
    std::string text;
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::size_t length = rng() % 161;
      // Bytes 32 to 255 exclude CR and LF, so the appended breaks are the only ones.
      for (std::size_t k = 0; k < length; ++k) text += static_cast<char>(32 + rng() % 224);
      text += "\r\n";
      total += length;
    }
    return TMemoryDocument::FromText(text);
  }();
  if (bytes != nullptr) *bytes = total;
  return doc;
}

void Report(benchmark::State& state) {
  std::size_t bytes = 0;
  PlainText(&bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
  // Plain bytes in both directions, so encoding and decoding rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(std::string(AlgorithmInfo(static_cast<int>(state.range(0))).TagName));
}

void BM_EncodeDocument(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  TMemoryDocument doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc = PlainText();  // the previous result is freed here, untimed
    state.ResumeTiming();
    EncodeDocument(doc, algorithm, "Benchmark-Passwort");
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state);
}

void BM_DecodeDocument(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  TMemoryDocument encoded = PlainText();
  EncodeDocument(encoded, algorithm, "Benchmark-Passwort");
  TMemoryDocument doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc = encoded;  // the previous result is freed here, untimed
    state.ResumeTiming();
    DecodeDocument(doc, algorithm, "Benchmark-Passwort");
    benchmark::DoNotOptimize(doc.Line(0).data());
  }
  Report(state);
}

}  // namespace

BENCHMARK(BM_EncodeDocument)->DenseRange(0, kAlgorithmCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDocument)->DenseRange(0, kAlgorithmCount - 1)->Unit(benchmark::kMillisecond);
