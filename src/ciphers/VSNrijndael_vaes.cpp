// VSNrijndael_vaes.cpp - many-line CFB-8 with VAES: one instruction runs an
// AES round on the two blocks of a 256-bit register. Encrypting, each register
// holds the CFB-8 registers of two lanes, one per 128-bit half; fourteen such
// registers, 28 lanes, keep the AES units busy through the latency of each
// round and leave two vector registers to the rest of the step, the step of
// VSNrijndael_vaeskernel.inc, which the 512-bit kernel shares. Decrypting,
// the windows of VSNrijndael_windows.inc. Only the functions marked with the
// target attribute use VAES and AVX2.
#include "ciphers/VSNrijndael_vaes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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
#include "ciphers/VSNrijndael_windows.inc"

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

  // For the decryption by windows (VSNrijndael_windows.inc).
  static VSN_AES_INLINE T Narrow(__m256i x) { return x; }
  static VSN_AES_INLINE T LoadU(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const T*>(p)); }
  static VSN_AES_INLINE void StoreU(std::uint8_t* p, T x) { _mm256_storeu_si256(reinterpret_cast<T*>(p), x); }
  static VSN_AES_INLINE T Unpack8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
  static VSN_AES_INLINE T Unpack16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
  static VSN_AES_INLINE T Unpack32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
  static VSN_AES_INLINE T Unpack64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
  // Block 0 from the record at s, block 1 from the one after it, each from
  // byte Z on.
  template <int Z>
  static VSN_AES_INLINE T StagedWindow(const std::uint8_t* s) {
    return _mm256_blend_epi32(LoadU(s + Z), LoadU(s + 16 + Z), 0xF0);
  }
  template <std::size_t B>
  static VSN_AES_INLINE __m128i Block(T x) { return B == 0 ? _mm256_castsi256_si128(x) : _mm256_extracti128_si256(x, 1); }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 14;

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    DecryptByChunks<Ymm, TShiftedChunks<Ymm>>(lines, initVector, roundKeys, rounds);
    return;
  }
  const Kernel<Ymm, kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, false, rounds, kernel);
}

#else

void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes
