// VSNrijndael_vaes.cpp - many-line CFB-8 with VAES: each 256-bit register
// holds the CFB-8 registers of two lanes, one per 128-bit half, and one
// instruction runs an AES round on both. Fourteen such registers, 28 lanes,
// keep the AES units busy through the latency of each round and leave two
// vector registers to the rest of the step. The step is the one of
// VSNrijndael_vaeskernel.inc, which the 512-bit kernel shares. Only the
// functions marked with the target attribute use VAES and AVX2.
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

// Two blocks per 256-bit register, one per 128-bit half.
struct Ymm {
  using T = __m256i;
  static constexpr std::size_t kBlocks = 2;

  static VSN_AES_INLINE T Broadcast(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static VSN_AES_INLINE T Load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const T*>(p)); }
  static VSN_AES_INLINE void Store(std::uint8_t* p, T x) { _mm256_store_si256(reinterpret_cast<T*>(p), x); }
  static VSN_AES_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static VSN_AES_INLINE T Enc(T x, T key) { return _mm256_aesenc_epi128(x, key); }
  static VSN_AES_INLINE T EncLast(T x, T key) { return _mm256_aesenclast_epi128(x, key); }
  static VSN_AES_INLINE T ShiftIn(T hi, T lo) { return _mm256_alignr_epi8(hi, lo, 1); }
  static VSN_AES_INLINE T ShiftDown(T x) { return _mm256_srli_si256(x, 1); }
  static VSN_AES_INLINE T Insert(T x, __m128i block, std::size_t i) {
    // Without a branch: which half is as unpredictable as the line lengths.
    const __m256i half =
        _mm256_cmpeq_epi64(_mm256_set1_epi64x(static_cast<long long>(i)), _mm256_setr_epi64x(0, 0, 1, 1));
    return _mm256_blendv_epi8(x, _mm256_broadcastsi128_si256(block), half);
  }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 14;

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  const Kernel<Ymm, kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, decrypt, rounds, kernel);
}

#else

void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes
