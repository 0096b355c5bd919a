// MARS block operations and key setup with a 512-bit key, the length that
// passphrase keying gives.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ciphers/VSNmars.h"

using namespace vestrane;

namespace {

const std::uint8_t kKey[64] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                               0xdd, 0xee, 0xff, 0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66,
                               0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd,
                               0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10, 0x0f, 0x1e, 0x2d, 0x3c,
                               0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

}  // namespace

static void BM_MarsEncryptBlock(benchmark::State& state) {
  TVSN_mars c(nullptr);
  c.SetKey(kKey, 512);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.EncryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_MarsEncryptBlock);

static void BM_MarsDecryptBlock(benchmark::State& state) {
  TVSN_mars c(nullptr);
  c.SetKey(kKey, 512);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.DecryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_MarsDecryptBlock);

// SetKey includes the wipe of the previous key and the initial vector E_K(0).
static void BM_MarsSetKey512(benchmark::State& state) {
  TVSN_mars c(nullptr);
  for (auto _ : state) {
    c.SetKey(kKey, 512);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MarsSetKey512);
