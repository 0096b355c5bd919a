// Serpent block operations and key setup with a 256-bit key.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ciphers/VSNserpent.h"

using namespace vestrane;

namespace {

// Measures the cost of one block per iteration, encrypted or decrypted under a key set beforehand,
// and separately the cost of setting that key again and again on one object. The 32 bytes supply
// exactly the 256 bits named in each SetKey call.
const std::uint8_t kKey[32] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                               0xbb, 0xcc, 0xdd, 0xee, 0xff, 0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa,
                               0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};

}  // namespace

static void BM_SerpentEncryptBlock(benchmark::State& state) {
  TVSN_serpent c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.EncryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_SerpentEncryptBlock);

static void BM_SerpentDecryptBlock(benchmark::State& state) {
  TVSN_serpent c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    // The zero block is only a starting value: each result becomes the next input, so the data
    // changes from call to call.
    c.DecryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_SerpentDecryptBlock);

// SetKey includes the wipe of the previous key and the initial vector E_K(0).
static void BM_SerpentSetKey256(benchmark::State& state) {
  TVSN_serpent c(nullptr);
  for (auto _ : state) {
    // No bytes are reported for this loop; its figure is the time per key.
    c.SetKey(kKey, 256);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SerpentSetKey256);
