// Block operations and key setup of every cipher, at the key size that
// passphrase keying gives (448 bits Blowfish, 512 MARS, 256 the others).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"

using namespace vestrane;

namespace {

const std::uint8_t kKey[64] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae, 0xf0, 0x85,
                               0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98,
                               0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14};

template <class C>
constexpr std::uint32_t kKeyBits = static_cast<std::uint32_t>(std::min(C::kMaxKeySize, 512));

template <class C, bool Encrypt>
void BM_Block(benchmark::State& state) {
  C c(nullptr);
  c.SetKey(kKey, kKeyBits<C>);
  std::uint8_t block[C::kBlockBytes] = {};
  for (auto _ : state) {
    if constexpr (Encrypt) {
      c.EncryptBlock(block, block);
    } else {
      c.DecryptBlock(block, block);
    }
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * C::kBlockBytes));
}

// SetKey includes the wipe of the previous key and the initial vector E_K(0).
template <class C>
void BM_SetKey(benchmark::State& state) {
  C c(nullptr);
  for (auto _ : state) {
    c.SetKey(kKey, kKeyBits<C>);
    benchmark::ClobberMemory();
  }
}

}  // namespace

#define VESTRANE_BLOCK_BENCHMARKS(C)   \
  BENCHMARK(BM_Block<C, true>);        \
  BENCHMARK(BM_Block<C, false>);       \
  BENCHMARK(BM_SetKey<C>)

VESTRANE_BLOCK_BENCHMARKS(TVSN_blowfish);
VESTRANE_BLOCK_BENCHMARKS(TVSN_twofish);
VESTRANE_BLOCK_BENCHMARKS(TVSN_serpent);
VESTRANE_BLOCK_BENCHMARKS(TVSN_rijndael);
VESTRANE_BLOCK_BENCHMARKS(TVSN_mars);
