// Many-line CFB-8 against one line at a time, per cipher, on 10,000 lines of
// 0 to 160 bytes under one key.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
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

// Encrypts the benchmark text into copies of its lines, many lines at once
// or one line at a time.
void EncryptText(benchmark::State& state, TVSN_blockcipher& cipher, bool manyLines) {
  const Text& text = Lines();
  std::vector<std::vector<std::uint8_t>> out = text.lines;
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < out.size(); ++i) jobs.push_back({text.lines[i].data(), out[i].data(), out[i].size()});
  for (auto _ : state) {
    if (manyLines) {
      cipher.EncryptCfb8Lines(jobs);
    } else {
      for (auto& job : jobs) {
        cipher.Rewind();
        cipher.EncryptCfb8(job.In, job.Out, static_cast<std::uint32_t>(job.Size));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes));
}

template <class C>
void BM_Lines(benchmark::State& state) {
  C cipher(nullptr);
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  EncryptText(state, cipher, state.range(0) != 0);
  state.SetLabel(state.range(0) == 0 ? "one line at a time" : "many lines");
}

// AES many lines on each path the processor has: 0 bitsliced, 1 AES-NI, 2 VAES;
// 1 one line at a time in the second argument.
void BM_RijndaelPaths(benchmark::State& state) {
  const TCpuFeatures cpu = DetectedCpuFeatures();
  const TCpuFeatures paths[] = {{}, {cpu.AesNi, cpu.Avx2, false}, cpu};
  const TCpuFeatures& path = paths[state.range(0)];
  if ((state.range(0) == 1 && !path.AesNi) || (state.range(0) == 2 && !path.Vaes)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  RestrictCpuFeatures(path);
  TVSN_rijndael cipher(nullptr);
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  EncryptText(state, cipher, state.range(1) == 0);
  state.SetLabel(std::string(cipher.Provider()) + (state.range(1) == 0 ? ", many lines" : ", one line at a time"));
  RestrictCpuFeatures(cpu);
}

}  // namespace

BENCHMARK(BM_RijndaelPaths)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines<TVSN_blowfish>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines<TVSN_twofish>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines<TVSN_serpent>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines<TVSN_rijndael>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines<TVSN_mars>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
