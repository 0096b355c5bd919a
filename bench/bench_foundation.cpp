// SHA-512 of a short message, the text form of a line, Base64 of lines of 80
// bytes (counted in bytes before encoding, after decoding) and the list of a
// chunk's line breaks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ciphers/VSNblowfish.h"
#include "engine/VSNtextformat.h"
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
// processor feature forbidden), 1 the AVX2 code and 2 the AVX-512 text path
// where the processor has them, so the rates come from the same run.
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

// Argument 0 forbids every processor feature, 1 allows all but AVX-512 (the
// AVX2 code), 2 allows all (the AVX-512 text path where there is one);
// the caller restores them.
static void ChoosePath(benchmark::State& state) {
  TCpuFeatures allowed = state.range(0) == 0 ? TCpuFeatures{} : DetectedCpuFeatures();
  if (state.range(0) == 1) allowed.Avx512 = false;
  RestrictCpuFeatures(allowed);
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
BENCHMARK(BM_Base64Encode80)->Arg(0)->Arg(1)->Arg(2);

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
BENCHMARK(BM_Base64DecodeInPlace80)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();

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
BENCHMARK(BM_Base64Decode80)->Arg(0)->Arg(1)->Arg(2);

// The list of a chunk's line breaks, as the engine makes it for each chunk it
// decodes: 128 KiB of Base64 lines of 0 to 216 characters with CR LF.
// Argument 0 is the portable code (every feature forbidden), 2 the AVX-512
// text path where the processor has it.
static void BM_ListBreaks(benchmark::State& state) {
  static const std::string text = [] {
    std::mt19937 rng(4);
    std::string t;
    while (t.size() < 128 * 1024) {
      t.append(rng() % 217, 'A');
      t += "\r\n";
    }
    return t;
  }();
  RestrictCpuFeatures(state.range(0) == 0 ? TCpuFeatures{} : DetectedCpuFeatures());
  state.SetLabel(Avx512TextPathUsable() ? "avx512" : "portable");
  std::vector<std::uint32_t> breaks;
  for (auto _ : state) benchmark::DoNotOptimize(ListBreaks(text, breaks));
  RestrictCpuFeatures(DetectedCpuFeatures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ListBreaks)->Arg(0)->Arg(2);
