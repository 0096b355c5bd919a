// AES-256 block operations and key setup.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ciphers/VSNrijndael.h"

using namespace vestrane;

namespace {

// Times single blocks in each direction, and key setup on its own. The block benchmarks set the
// key once before their loops, which keeps its cost out of their figures. SetKey takes its length
// in bits, so 256 must match the 32 bytes here.
const std::uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                               0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                               0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

}  // namespace

static void BM_RijndaelEncryptBlock(benchmark::State& state) {
  TVSN_rijndael c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    // Encrypting in place makes each call wait for the previous result, so this measures chained
    // blocks, not independent ones.
    c.EncryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_RijndaelEncryptBlock);

static void BM_RijndaelDecryptBlock(benchmark::State& state) {
  TVSN_rijndael c(nullptr);
  c.SetKey(kKey, 256);
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    c.DecryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_RijndaelDecryptBlock);

// SetKey includes the wipe of the previous key and the initial vector E_K(0).
static void BM_RijndaelSetKey256(benchmark::State& state) {
  TVSN_rijndael c(nullptr);
  for (auto _ : state) {
    c.SetKey(kKey, 256);
    // Makes the compiler assume memory is read here, so stores of the key setup count as used.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RijndaelSetKey256);
