// The work of one run of the page's engine (the text read into a document,
// encoded, written out) per cipher on one thread, with the portable kernels
// only (no AES-NI, no AVX2) and, for comparison, with the processor's fast
// kernels. The text is the one web/bench/bench.mjs encodes in the browser:
// 200,000 lines of 0 to 160 printable ASCII bytes from a fixed generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/VSNengine.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

constexpr std::size_t kLines = 200000;

// The generator web/bench/bench.mjs uses as well.
struct TText {
  std::string Bytes;
  std::size_t Plain = 0;
};

const TText& ShortLines() {
  static const TText text = [] {
    TText t;
    std::uint32_t state = 20061;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return state >> 16;
    };
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::uint32_t length = next() % 161;
      for (std::uint32_t k = 0; k < length; ++k) t.Bytes += static_cast<char>(32 + next() % 95);
      t.Bytes += "\r\n";
      t.Plain += length;
    }
    return t;
  }();
  return text;
}

void BM_EncodeText(benchmark::State& state) {
  const int algorithm = static_cast<int>(state.range(0));
  const bool portable = state.range(1) != 0;
  RestrictCpuFeatures(portable ? TCpuFeatures{} : DetectedCpuFeatures());
  const TText& text = ShortLines();
  for (auto _ : state) {
    TMemoryDocument doc = TMemoryDocument::FromText(text.Bytes);
    TRunControl control;
    control.Jobs = 1;
    EncodeDocument(doc, algorithm, "Benchmark-Passwort", nullptr, control);
    const std::string out = doc.ToText();
    benchmark::DoNotOptimize(out.data());
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.Plain));
  state.SetLabel(std::string(AlgorithmInfo(algorithm).TagName) + (portable ? " portable" : " fast"));
}

}  // namespace

BENCHMARK(BM_EncodeText)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})
    ->ArgNames({"algorithm", "portable"})
    ->Unit(benchmark::kMillisecond);
