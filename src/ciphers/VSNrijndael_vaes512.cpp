// VSNrijndael_vaes512.cpp - many-line CFB-8 with VAES on 512-bit registers:
// the VAES kernel's step with each register holding the CFB-8 registers of
// four lanes, one per 128-bit block, so one instruction runs an AES round on
// four. Eight such registers, 32 lanes, keep the AES units busy through the
// latency of each round. Only the functions marked with the target attribute
// use VAES and AVX-512 (F and BW).
#include "ciphers/VSNrijndael_vaes512.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/VSNwipe.h"

#include "framework/VSNimmintrin.h"

namespace vestrane::vaes512 {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("vaes,avx512f,avx512bw,avx512vl,avx2,aes")))
#define VSN_AES_INLINE __attribute__((target("vaes,avx512f,avx512bw,avx512vl,avx2,aes"), always_inline)) inline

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

  // For the decryption by windows (VSNrijndael_windows.inc), which reads
  // and writes a line's first bytes under byte masks.
  static VSN_AES_INLINE T Narrow(__m512i x) { return x; }
  static VSN_AES_INLINE T LoadU(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  static VSN_AES_INLINE void StoreU(std::uint8_t* p, T x) { _mm512_storeu_si512(p, x); }
  template <int Z>
  static VSN_AES_INLINE T AlignR(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, Z); }
  static VSN_AES_INLINE T Merge(T y, T x, unsigned z) {
    return _mm512_mask_shuffle_epi8(y, _cvtu64_mask64(0x0001000100010001ull << z), x, _mm512_setzero_si512());
  }
  static VSN_AES_INLINE __mmask64 First(std::size_t n) { return _cvtu64_mask64(n >= 64 ? ~0ull : (1ull << n) - 1); }
  static VSN_AES_INLINE T LoadFirst(const std::uint8_t* p, std::size_t n) { return _mm512_maskz_loadu_epi8(First(n), p); }
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) { _mm512_mask_storeu_epi8(p, First(n), x); }
  static VSN_AES_INLINE T Front(T hi, T iv) { return _mm512_alignr_epi64(hi, iv, 6); }
  static VSN_AES_INLINE __m128i LastBlock(T hi) { return _mm512_extracti32x4_epi32(hi, 3); }
};

// One and two blocks, for the windows of a line's first bytes.
struct Xmm {
  using T = __m128i;
  static constexpr std::size_t kBlocks = 1;
  static VSN_AES_INLINE T Narrow(__m512i x) { return _mm512_castsi512_si128(x); }
  static VSN_AES_INLINE T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static VSN_AES_INLINE T Enc(T x, T key) { return _mm_aesenc_si128(x, key); }
  static VSN_AES_INLINE T EncLast(T x, T key) { return _mm_aesenclast_si128(x, key); }
  template <int Z>
  static VSN_AES_INLINE T AlignR(T hi, T lo) { return _mm_alignr_epi8(hi, lo, Z); }
  static VSN_AES_INLINE T Merge(T y, T x, unsigned z) {
    return _mm_mask_shuffle_epi8(y, static_cast<__mmask16>(1u << z), x, _mm_setzero_si128());
  }
  static VSN_AES_INLINE __mmask16 First(std::size_t n) { return static_cast<__mmask16>((1u << n) - 1); }
  static VSN_AES_INLINE T LoadFirst(const std::uint8_t* p, std::size_t n) { return _mm_maskz_loadu_epi8(First(n), p); }
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) { _mm_mask_storeu_epi8(p, First(n), x); }
};

struct Ymm {
  using T = __m256i;
  static constexpr std::size_t kBlocks = 2;
  static VSN_AES_INLINE T Narrow(__m512i x) { return _mm512_castsi512_si256(x); }
  static VSN_AES_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static VSN_AES_INLINE T Enc(T x, T key) { return _mm256_aesenc_epi128(x, key); }
  static VSN_AES_INLINE T EncLast(T x, T key) { return _mm256_aesenclast_epi128(x, key); }
  template <int Z>
  static VSN_AES_INLINE T AlignR(T hi, T lo) { return _mm256_alignr_epi8(hi, lo, Z); }
  static VSN_AES_INLINE T Merge(T y, T x, unsigned z) {
    return _mm256_mask_shuffle_epi8(y, static_cast<__mmask32>(0x00010001u << z), x, _mm256_setzero_si256());
  }
  static VSN_AES_INLINE __mmask32 First(std::size_t n) { return static_cast<__mmask32>(n >= 32 ? ~0u : (1u << n) - 1); }
  static VSN_AES_INLINE T LoadFirst(const std::uint8_t* p, std::size_t n) { return _mm256_maskz_loadu_epi8(First(n), p); }
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) { _mm256_mask_storeu_epi8(p, First(n), x); }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 8;

#include "ciphers/VSNrijndael_windows.inc"

}  // namespace

bool Usable() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    DecryptByWindows<Zmm, Xmm, Ymm, Zmm>(lines, initVector, roundKeys, rounds);
    return;
  }
  const Kernel<Zmm, kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, false, rounds, kernel);
}

#else

bool Usable() noexcept { return false; }
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes512
