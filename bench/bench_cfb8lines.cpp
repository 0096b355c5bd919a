// Many-line CFB-8 against one line at a time, per cipher, on 10,000 lines of
// 0 to 160 bytes under one key; many lines on the fastest path the processor
// has (argument 1) and on the portable one (argument 2), each labelled with
// the path that ran; and AES and Serpent on each of their paths.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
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

// Encrypts the benchmark text into copies of its lines, many lines at once
// or one line at a time.
void EncryptText(benchmark::State& state, TVSN_blockcipher& cipher, bool manyLines) {
  const Text& text = Lines();
  std::vector<std::vector<std::uint8_t>> out = text.lines;
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < out.size(); ++i) jobs.push_back({text.lines[i].data(), out[i].data(), out[i].size()});
  for (auto _ : state) {
    if (!manyLines) {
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
}

void BM_Lines(benchmark::State& state, const TVSN_cipherclass* ref) {
  if (state.range(0) == 2) RestrictCpuFeatures({});
  const std::unique_ptr<TVSN_blockcipher> object(static_cast<TVSN_blockcipher*>(ref->Create(nullptr)));
  TVSN_blockcipher& cipher = *object;
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  EncryptText(state, cipher, state.range(0) != 0);
  state.SetLabel(state.range(0) == 0 ? "one line at a time" : "many lines, " + std::string(cipher.Provider()));
  RestrictCpuFeatures(DetectedCpuFeatures());
}

// Decrypts the benchmark text's ciphertext, many lines at once, into other
// buffers.
void DecryptText(benchmark::State& state, TVSN_blockcipher& cipher) {
  const Text& text = Lines();
  std::vector<std::vector<std::uint8_t>> cipherText = text.lines, out = text.lines;
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < out.size(); ++i) {
    cipher.Rewind();
    cipher.EncryptCfb8(text.lines[i].data(), cipherText[i].data(), static_cast<std::uint32_t>(text.lines[i].size()));
    jobs.push_back({cipherText[i].data(), out[i].data(), out[i].size()});
  }
  for (auto _ : state) {
    cipher.DecryptCfb8Lines(jobs);
    benchmark::ClobberMemory();
  }
  if (out != text.lines) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes));
}

// AES many lines on each path the processor has: 0 bitsliced in plain C++,
// 1 AES-NI, 2 VAES, 3 VAES on 512-bit registers, 4 bitsliced on SSSE3; the
// second argument 0 encrypts, 1 encrypts one line at a time, 2 decrypts many
// lines.
void BM_RijndaelPaths(benchmark::State& state) {
  const TCpuFeatures cpu = DetectedCpuFeatures();
  TCpuFeatures aesni = cpu, vaes = cpu;
  aesni.Vaes = false;
  vaes.Avx512 = false;
  const TCpuFeatures paths[] = {{}, aesni, vaes, cpu, {.Ssse3 = true}};
  const char* const names[] = {"portable", "aesni", "vaes", "vaes512", "ssse3"};
  RestrictCpuFeatures(paths[state.range(0)]);
  TVSN_rijndael cipher(nullptr);
  if (cipher.Provider() != names[state.range(0)]) {
    RestrictCpuFeatures(cpu);
    state.SkipWithError("the processor lacks this path");
    return;
  }
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  if (state.range(1) == 2) {
    DecryptText(state, cipher);
  } else {
    EncryptText(state, cipher, state.range(1) == 0);
  }
  const char* const modes[] = {", many lines", ", one line at a time", ", decrypting many lines"};
  state.SetLabel(std::string(cipher.Provider()) + modes[state.range(1)]);
  RestrictCpuFeatures(cpu);
}

// Serpent many lines on each path the processor has: 0 portable, 1 AVX2,
// 2 AVX-512.
void BM_SerpentPaths(benchmark::State& state) {
  const TCpuFeatures cpu = DetectedCpuFeatures();
  TCpuFeatures avx2 = cpu;
  avx2.Avx512 = false;
  const TCpuFeatures paths[] = {{}, avx2, cpu};
  const TCpuFeatures& path = paths[state.range(0)];
  if ((state.range(0) == 1 && !path.Avx2) || (state.range(0) == 2 && !path.Avx512)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  RestrictCpuFeatures(path);
  TVSN_serpent cipher(nullptr);
  cipher.SetKeyFromPassphrase("benchmark", HashClass<TVSN_sha512>());
  EncryptText(state, cipher, true);
  state.SetLabel(std::string(cipher.Provider()));
  RestrictCpuFeatures(cpu);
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

BENCHMARK(BM_RijndaelPaths)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerpentPaths)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
