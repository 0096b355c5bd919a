// VSNrijndael_vaes.cpp - many-line CFB-8 with VAES: each 256-bit register
// holds the CFB-8 registers of two lanes, one per 128-bit half, and one
// instruction runs an AES round on both. Fourteen such registers, 28 lanes,
// keep the AES units busy through the latency of each round and leave two
// vector registers to the rest of the step. Only the functions marked with
// the target attribute use VAES and AVX2.
#include "ciphers/VSNrijndael_vaes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::vaes {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("vaes,avx2,aes")))
#define VSN_AES_INLINE __attribute__((target("vaes,avx2,aes"), always_inline)) inline

#include "ciphers/VSNrijndael_lanes.inc"

template <std::size_t Registers>
class Kernel {
 public:
  static constexpr std::size_t kLanes = 2 * Registers;

  VSN_AES_TARGET Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) {
    for (int r = 0; r <= rounds; ++r) keys_[r] = Broadcast(roundKeys + 16 * r);
    std::memcpy(initVector_, initVector, sizeof initVector_);
  }
  ~Kernel() {
    SecureZero(keys_, sizeof keys_);
    SecureZero(initVector_, sizeof initVector_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  const std::uint8_t* InitVector() const { return initVector_; }
  // The whole register is read, changed and written back: a step loading
  // it right after a 16-byte store would wait for that store to reach the
  // cache.
  static VSN_AES_INLINE void Put(std::uint8_t (*slots)[16], std::size_t lane, __m128i x) {
    std::uint8_t* pair = slots[lane & ~std::size_t{1}];
    // Without a branch: which half is as unpredictable as the line lengths.
    const __m256i half = _mm256_cmpeq_epi64(_mm256_set1_epi64x(static_cast<long long>(lane % 2)),
                                            _mm256_setr_epi64x(0, 0, 1, 1));
    Store(pair, _mm256_blendv_epi8(Load(pair), _mm256_broadcastsi128_si256(x), half));
  }

  // Register j of the arrays holds lanes 2j (low half) and 2j + 1 (high
  // half); the byte shifts and alignments work on each half by itself.
  template <int Rounds, bool Decrypt>
  VSN_AES_INLINE void Step(std::uint8_t (*r)[16], std::uint8_t (*v)[16], std::uint8_t (*ks)[16]) const {
    // The round keys are read from memory at every step: held in registers
    // across steps, as the compiler would otherwise hold them, they push the
    // blocks being encrypted out to the stack.
    const __m256i* keys = keys_;
    __asm__("" : "+r"(keys));
    __m256i x[Registers];
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
      x[j] = _mm256_xor_si256(Load(r[2 * j]), keys[0]);
    }
    _Pragma("GCC unroll 14") for (int round = 1; round < Rounds; ++round) {
      _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
        x[j] = _mm256_aesenc_epi128(x[j], keys[round]);
      }
    }
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
      x[j] = _mm256_aesenclast_epi128(x[j], keys[Rounds]);
      // Decrypting, the ciphertext byte shifted in is known before the
      // block is encrypted, but taking it here leaves the loads of a fresh
      // chunk the time of the rounds.
      const __m256i chunk = Load(v[2 * j]);
      if (Decrypt) {
        Store(ks[2 * j], _mm256_alignr_epi8(x[j], Load(ks[2 * j]), 1));
        Store(r[2 * j], _mm256_alignr_epi8(chunk, Load(r[2 * j]), 1));
      } else {
        Store(r[2 * j], _mm256_alignr_epi8(_mm256_xor_si256(x[j], chunk), Load(r[2 * j]), 1));
      }
      Store(v[2 * j], _mm256_srli_si256(chunk, 1));
    }
  }

 private:
  static VSN_AES_INLINE __m256i Broadcast(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static VSN_AES_INLINE __m256i Load(const std::uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static VSN_AES_INLINE void Store(std::uint8_t* p, __m256i x) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), x);
  }

  __m256i keys_[15] = {};
  alignas(16) std::uint8_t initVector_[16];
};

constexpr std::size_t kRegisters = 14;

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  const Kernel<kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, decrypt, rounds, kernel);
}

#else

void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes
