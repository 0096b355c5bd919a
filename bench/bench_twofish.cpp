// Twofish-256 block operations and key setup.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ciphers/VSNtwofish.h"

using namespace vestrane;

namespace {

const std::uint8_t kKey[32] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba,
                               0x98, 0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                               0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

}  // namespace

static void BM_TwofishEncryptBlock(benchmark::State& state) {
  TVSN_twofish c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.EncryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_TwofishEncryptBlock);

static void BM_TwofishDecryptBlock(benchmark::State& state) {
  TVSN_twofish c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.DecryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_TwofishDecryptBlock);

// SetKey includes the wipe of the previous key (4 KB table) and the initial
// vector E_K(0), as every line of the engine pays it.
static void BM_TwofishSetKey256(benchmark::State& state) {
  TVSN_twofish c(nullptr);
  for (auto _ : state) {
    c.SetKey(kKey, 256);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TwofishSetKey256);
