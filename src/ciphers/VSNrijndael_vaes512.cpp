// VSNrijndael_vaes512.cpp - many-line CFB-8 with VAES on 512-bit registers:
// the VAES kernel's step with each register holding the CFB-8 registers of
// four lanes, one per 128-bit block, so one instruction runs an AES round on
// four. Eight such registers, 32 lanes, keep the AES units busy through the
// latency of each round. Only the functions marked with the target attribute
// use VAES and AVX-512 (F and BW).
#include "ciphers/VSNrijndael_vaes512.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/VSNwipe.h"

#include "ciphers/VSNimmintrin.h"

namespace vestrane::vaes512 {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("vaes,avx512f,avx512bw,avx2,aes")))
#define VSN_AES_INLINE __attribute__((target("vaes,avx512f,avx512bw,avx2,aes"), always_inline)) inline

#include "ciphers/VSNrijndael_lanes.inc"

// Four blocks per 512-bit register.
struct Zmm {
  using T = __m512i;
  static constexpr std::size_t kBlocks = 4;

  static VSN_AES_INLINE T Broadcast(const std::uint8_t* p) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static VSN_AES_INLINE T Load(const std::uint8_t* p) { return _mm512_load_si512(p); }
  static VSN_AES_INLINE void Store(std::uint8_t* p, T x) { _mm512_store_si512(p, x); }
  static VSN_AES_INLINE T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static VSN_AES_INLINE T Enc(T x, T key) { return _mm512_aesenc_epi128(x, key); }
  static VSN_AES_INLINE T EncLast(T x, T key) { return _mm512_aesenclast_epi128(x, key); }
  static VSN_AES_INLINE T ShiftIn(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, 1); }
  static VSN_AES_INLINE T ShiftDown(T x) { return _mm512_bsrli_epi128(x, 1); }
  // Through a mask of block i's four 32-bit words, without a branch.
  static VSN_AES_INLINE T Insert(T x, __m128i block, std::size_t i) {
    return _mm512_mask_broadcast_i32x4(x, static_cast<__mmask16>(0xFu << (4 * i)), block);
  }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 8;

}  // namespace

bool Usable() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw");
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  const Kernel<Zmm, kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, decrypt, rounds, kernel);
}

#else

bool Usable() noexcept { return false; }
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes512
