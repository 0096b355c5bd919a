// SHA-512 of a short message, the text form of a line, and Base64 of lines
// of 80 bytes (counted in bytes before encoding, after decoding).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "ciphers/VSNblowfish.h"
#include "framework/VSNbase64.h"
#include "framework/VSNcpu.h"
#include "hash/VSNsha512.h"

using namespace vestrane;

static void BM_Sha512Of16Bytes(benchmark::State& state) {
  TVSN_sha512 h(nullptr);
  std::uint8_t digest[64];
  for (auto _ : state) {
    h.Start();
    h.Feed("0123456789abcdef", 16);
    h.Finish(digest);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_Sha512Of16Bytes);

static void BM_BlowfishEncryptText80(benchmark::State& state) {
  TVSN_blowfish c(nullptr);
  c.SetKeyFromPassphrase("passphrase", HashClass<TVSN_sha512>());
  const std::string line(80, 'x');
  for (auto _ : state) {
    c.Rewind();
    benchmark::DoNotOptimize(c.EncryptText(line));
  }
  state.SetBytesProcessed(state.iterations() * 80);
}
BENCHMARK(BM_BlowfishEncryptText80);

// Base64 of a chunk of lines of 80 bytes, as the engine codes a document:
// argument 0 is the exact lenient decoder and the scalar encoder (every
// processor feature forbidden), 1 the fastest path the processor allows, so
// both rates come from the same run.
constexpr std::size_t kLineBytes = 80;
constexpr std::size_t kLineText = Base64EncodedLength(kLineBytes);
constexpr std::size_t kChunkLines = 256;  // text and bytes stay in the first-level cache

static std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(3);
  std::string bytes(n, '\0');
  for (char& ch : bytes) ch = static_cast<char>(rng());
  return bytes;
}

// The lines' bytes one after the other, and their Base64 texts likewise.
struct TChunk {
  std::string Bytes = RandomBytes(kChunkLines * kLineBytes);
  std::string Text = [this] {
    std::string text;
    for (std::size_t i = 0; i < kChunkLines; ++i) text += Base64EncodeText(Bytes.substr(i * kLineBytes, kLineBytes));
    return text;
  }();
};

static const TChunk& Chunk() {
  static const TChunk chunk;
  return chunk;
}

// Argument 0 forbids every processor feature, 1 allows all (the AVX2 code
// where there is one); the caller restores them.
static void ChoosePath(benchmark::State& state) {
  RestrictCpuFeatures(state.range(0) == 0 ? TCpuFeatures{} : DetectedCpuFeatures());
  state.SetLabel("encoding " + std::string(Base64EncoderPath()) + ", decoding " + std::string(Base64DecoderPath()));
}

static void BM_Base64Encode80(benchmark::State& state) {
  ChoosePath(state);
  const TChunk& chunk = Chunk();
  std::string text(chunk.Text.size(), '\0');
  for (auto _ : state) {
    for (std::size_t i = 0; i < kChunkLines; ++i)
      Base64EncodeTo(chunk.Bytes.data() + i * kLineBytes, kLineBytes, text.data() + i * kLineText);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkLines * kLineBytes));
}
BENCHMARK(BM_Base64Encode80)->Arg(0)->Arg(1);

// Each line decoded where it is, as the engine decodes a chunk. The text is
// restored outside the timed part; the clock sees the decoding alone. (Text
// copied right before each decoding would measure the wide loads waiting on
// the copy's stores instead.)
static void BM_Base64DecodeInPlace80(benchmark::State& state) {
  ChoosePath(state);
  const TChunk& chunk = Chunk();
  std::string text = chunk.Text;
  for (auto _ : state) {
    std::memcpy(text.data(), chunk.Text.data(), text.size());
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kChunkLines; ++i)
      benchmark::DoNotOptimize(Base64DecodeInPlace(text.data() + i * kLineText, kLineText));
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  if (text.compare(0, kLineBytes, chunk.Bytes, 0, kLineBytes) != 0) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkLines * kLineBytes));
}
BENCHMARK(BM_Base64DecodeInPlace80)->Arg(0)->Arg(1)->UseManualTime();

// Each line decoded into a buffer of its own.
static void BM_Base64Decode80(benchmark::State& state) {
  ChoosePath(state);
  const TChunk& chunk = Chunk();
  std::string bytes(chunk.Bytes.size(), '\0');
  for (auto _ : state) {
    for (std::size_t i = 0; i < kChunkLines; ++i)
      benchmark::DoNotOptimize(Base64DecodeBuffer(chunk.Text.data() + i * kLineText, bytes.data() + i * kLineBytes,
                                                  static_cast<std::uint32_t>(kLineText)));
    benchmark::ClobberMemory();
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  if (bytes != chunk.Bytes) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkLines * kLineBytes));
}
BENCHMARK(BM_Base64Decode80)->Arg(0)->Arg(1);
