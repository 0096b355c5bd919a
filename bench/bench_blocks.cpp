// Block operations and key setup of every cipher, at the key size that
// passphrase keying gives (448 bits Blowfish, 512 MARS, 256 the others).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include <memory>
#include <string>

#include "engine/U_ciphers.h"

using namespace vestrane;

namespace {

const std::uint8_t kKey[64] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae, 0xf0, 0x85,
                               0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98,
                               0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14};

// A keyed object of the cipher, at the key size passphrase keying gives.
std::unique_ptr<TVSN_blockcipher> NewCipher(const TVSN_cipherclass& ref) {
  return std::unique_ptr<TVSN_blockcipher>(static_cast<TVSN_blockcipher*>(ref.Create(nullptr)));
}

std::uint32_t KeyBits(const TVSN_cipherclass& ref) {
  return static_cast<std::uint32_t>(std::min(ref.MaxKeySize(), 512));
}

void BM_Block(benchmark::State& state, const TVSN_cipherclass* ref, bool encrypt) {
  const auto c = NewCipher(*ref);
  c->SetKey(kKey, KeyBits(*ref));
  const std::size_t blockBytes = static_cast<std::size_t>(ref->BlockSize()) / 8;
  std::uint8_t block[16] = {};
  for (auto _ : state) {
    if (encrypt) {
      c->EncryptBlock(block, block);
    } else {
      c->DecryptBlock(block, block);
    }
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blockBytes));
}

// SetKey includes the wipe of the previous key and the initial vector E_K(0).
void BM_SetKey(benchmark::State& state, const TVSN_cipherclass* ref) {
  const auto c = NewCipher(*ref);
  for (auto _ : state) {
    c->SetKey(kKey, KeyBits(*ref));
    benchmark::ClobberMemory();
  }
}

// Three benchmarks for every cipher of the algorithm table.
const bool kRegistered = [] {
  for (const TAlgorithmInfo& info : kAlgorithms) {
    const TVSN_cipherclass* ref = &info.CipherClass();
    const std::string name(info.ClassName);
    benchmark::RegisterBenchmark(("BM_Block<" + name + ", encrypt>").c_str(), BM_Block, ref, true);
    benchmark::RegisterBenchmark(("BM_Block<" + name + ", decrypt>").c_str(), BM_Block, ref, false);
    benchmark::RegisterBenchmark(("BM_SetKey<" + name + ">").c_str(), BM_SetKey, ref);
  }
  return true;
}();

}  // namespace
