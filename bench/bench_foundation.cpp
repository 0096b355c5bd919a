// SHA-512 of a short message and the text form of a line.
#include <benchmark/benchmark.h>

#include <string>

#include "ciphers/VSNblowfish.h"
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
