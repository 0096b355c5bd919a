// Many-line CFB-8 against one line at a time, per cipher, on 10,000 lines of
// 0 to 160 bytes under one key; many lines on the fastest path the processor
// has (argument 1) and on the portable one (argument 2), each labelled with
// the path that ran.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/U_ciphers.h"
#include "framework/VSNcpu.h"
#include "hash/VSNsha512.h"

using namespace vestrane;

namespace {

struct Text {
  std::vector<std::vector<std::uint8_t>> lines;
  std::size_t bytes = 0;
};

const Text& Lines() {
  static const Text text = [] {
    Text t;
    std::mt19937 rng(42);
    t.lines.resize(10000);
    for (auto& line : t.lines) {
      line.resize(rng() % 161);
      for (auto& b : line) b = static_cast<std::uint8_t>(32 + rng() % 95);
      t.bytes += line.size();
    }
    return t;
  }();
  return text;
}

void BM_Lines(benchmark::State& state, const TVSN_cipherclass* ref) {
  if (state.range(0) == 2) RestrictCpuFeatures({});
  const std::unique_ptr<TVSN_blockcipher> object(static_cast<TVSN_blockcipher*>(ref->Create(nullptr)));
  TVSN_blockcipher& cipher = *object;
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  const Text& text = Lines();
  std::vector<std::vector<std::uint8_t>> out = text.lines;
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < out.size(); ++i) jobs.push_back({text.lines[i].data(), out[i].data(), out[i].size()});
  for (auto _ : state) {
    if (state.range(0) == 0) {
      for (auto& job : jobs) {
        cipher.Rewind();
        cipher.EncryptCfb8(job.In, job.Out, static_cast<std::uint32_t>(job.Size));
      }
    } else {
      cipher.EncryptCfb8Lines(jobs);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes));
  state.SetLabel(state.range(0) == 0 ? "one line at a time" : "many lines, " + std::string(cipher.Provider()));
  RestrictCpuFeatures(DetectedCpuFeatures());
}

// For every cipher of the algorithm table.
const bool kRegistered = [] {
  for (const TAlgorithmInfo& info : kAlgorithms) {
    benchmark::RegisterBenchmark(("BM_Lines<" + std::string(info.ClassName) + ">").c_str(), BM_Lines,
                                 &info.CipherClass())
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
