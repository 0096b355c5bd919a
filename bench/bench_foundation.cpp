// SHA-512 of a short message, the text form of a line, and Base64 of lines
// of 80 bytes (counted in bytes before encoding, after decoding).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "ciphers/VSNblowfish.h"
#include "framework/VSNbase64.h"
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

static std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(3);
  std::string bytes(n, '\0');
  for (char& ch : bytes) ch = static_cast<char>(rng());
  return bytes;
}

static void BM_Base64Encode80(benchmark::State& state) {
  const std::string line = RandomBytes(80);
  char text[Base64EncodedLength(80)];
  for (auto _ : state) {
    Base64EncodeTo(line.data(), line.size(), text);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * 80);
}
BENCHMARK(BM_Base64Encode80);

static void BM_Base64DecodeInPlace80(benchmark::State& state) {
  const std::string encoded = Base64EncodeText(RandomBytes(80));
  std::string text = encoded;
  for (auto _ : state) {
    std::copy(encoded.begin(), encoded.end(), text.begin());
    benchmark::DoNotOptimize(Base64DecodeInPlace(text.data(), text.size()));
  }
  state.SetBytesProcessed(state.iterations() * 80);
}
BENCHMARK(BM_Base64DecodeInPlace80);

// Decoding text that was not just written: the copy above, made right before
// each decoding, keeps the wide loads of the AVX2 decoder waiting for its
// stores to complete, which byte loads are not.
static void BM_Base64Decode80(benchmark::State& state) {
  const std::string encoded = Base64EncodeText(RandomBytes(80));
  std::uint8_t bytes[Base64DecodedMaxLength(Base64EncodedLength(80))];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64DecodeBuffer(encoded.data(), bytes, static_cast<std::uint32_t>(encoded.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 80);
}
BENCHMARK(BM_Base64Decode80);
