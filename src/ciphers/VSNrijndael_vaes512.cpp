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
#include <utility>

#include "framework/VSNwipe.h"

#include "ciphers/VSNimmintrin.h"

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

  // For the decryption by windows (below).
  static VSN_AES_INLINE T Narrow(__m512i x) { return x; }
  static VSN_AES_INLINE T LoadU(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  template <int Z>
  static VSN_AES_INLINE T AlignR(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, Z); }
  // y with byte z of every block replaced by byte 0 of the same block of x.
  static VSN_AES_INLINE T Merge(T y, T x, unsigned z) {
    return _mm512_mask_shuffle_epi8(y, _cvtu64_mask64(0x0001000100010001ull << z), x, _mm512_setzero_si512());
  }
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) {
    _mm512_mask_storeu_epi8(p, _cvtu64_mask64(n >= 64 ? ~0ull : (1ull << n) - 1), x);
  }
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
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) {
    _mm_mask_storeu_epi8(p, static_cast<__mmask16>((1u << n) - 1), x);
  }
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
  static VSN_AES_INLINE void StoreFirst(std::uint8_t* p, std::size_t n, T x) {
    _mm256_mask_storeu_epi8(p, static_cast<__mmask32>(n >= 32 ? ~0u : (1u << n) - 1), x);
  }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 8;

// Decrypting, the CFB-8 register before each ciphertext byte is the sixteen
// ciphertext bytes before it (the initial vector standing in front of the
// line), so every register is known from the start. The keystream byte of
// byte j is byte 0 of the encryption of that window of the line, and the
// windows of one line are encrypted side by side, with no lane scheduling.
//
// A group of 16 * kBlocks bytes takes sixteen registers: register z holds in
// its block b the window of the group's byte 16 * b + z, and byte 0 of each
// result goes to that place of one register, which then holds the group's
// keystream in order. The sixteen go through the rounds in two sets of eight,
// enough to cover the latency of a round and leave registers for the keys.

// A group's windows in memory: the window of byte j starts at p + j.
struct TMemoryWindows {
  const std::uint8_t* p;
  template <int Z>
  VSN_AES_INLINE __m512i Get() const { return _mm512_loadu_si512(p + Z); }
};

// A group's windows in registers: block b of lo holds the sixteen bytes from
// the window of the group's byte 16 * b on, the same block of hi the sixteen
// after them.
template <class V>
struct TRegisterWindows {
  typename V::T hi, lo;
  template <int Z>
  VSN_AES_INLINE typename V::T Get() const { return V::template AlignR<Z>(hi, lo); }
};

template <class V, int Rounds, int First, class Windows>
VSN_AES_INLINE typename V::T KeystreamHalf(const __m512i* keys, const Windows& windows, typename V::T y) {
  using T = typename V::T;
  T x[8];
  [&]<std::size_t... J>(std::index_sequence<J...>) VSN_AES_TARGET {
    ((x[J] = V::Xor(windows.template Get<First + static_cast<int>(J)>(), V::Narrow(keys[0]))), ...);
  }(std::make_index_sequence<8>{});
  _Pragma("GCC unroll 14") for (int round = 1; round < Rounds; ++round) {
    const T key = V::Narrow(keys[round]);
    _Pragma("GCC unroll 8") for (int j = 0; j < 8; ++j) x[j] = V::Enc(x[j], key);
  }
  const T last = V::Narrow(keys[Rounds]);
  _Pragma("GCC unroll 8") for (int j = 0; j < 8; ++j) {
    y = V::Merge(y, V::EncLast(x[j], last), static_cast<unsigned>(First + j));
  }
  return y;
}

template <class V, int Rounds, class Windows>
VSN_AES_INLINE typename V::T Keystream(const __m512i* keys, const Windows& windows) {
  const typename V::T y = KeystreamHalf<V, Rounds, 0>(keys, windows, typename V::T{});
  return KeystreamHalf<V, Rounds, 8>(keys, windows, y);
}

// One line, worked from its end backwards in groups of 64 bytes, so that in
// place no group overwrites ciphertext a group still to come reads. The first
// 16 to 79 bytes (all of a shorter line) come last: their windows reach into
// the initial vector and are built in registers from it and the ciphertext,
// read and written under masks that touch no byte outside the line.
template <int Rounds>
VSN_AES_TARGET void DecryptLine(const TCfb8Line& line, const __m512i* keys, __m512i initVector) {
  const std::uint8_t* in = line.In;
  std::uint8_t* out = line.Out;
  const std::size_t n = line.Size;
  const std::size_t groups = n >= 16 ? (n - 16) / 64 : 0;
  const std::size_t first = n - 64 * groups;  // n < 16, or 16 to 79
  for (std::size_t g = groups; g > 0; --g) {
    const std::size_t at = first + 64 * (g - 1);
    const __m512i y = Keystream<Zmm, Rounds>(keys, TMemoryWindows{in + at - 16});
    _mm512_storeu_si512(out + at, _mm512_xor_si512(y, _mm512_loadu_si512(in + at)));
  }
  const std::size_t head = std::min<std::size_t>(first, 64);
  // hi: bytes 0 to 63 of the line; lo: the initial vector and bytes 0 to 47.
  const __m512i hi = _mm512_maskz_loadu_epi8(_cvtu64_mask64(head == 64 ? ~0ull : (1ull << head) - 1), in);
  const __m512i lo = _mm512_alignr_epi64(hi, initVector, 6);
  if (first > 64) {
    const std::size_t rest = first - 64;
    const __m128i hi2 = _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << rest) - 1), in + 64);
    const __m128i lo2 = _mm512_extracti32x4_epi32(hi, 3);
    const __m128i y = Keystream<Xmm, Rounds>(keys, TRegisterWindows<Xmm>{hi2, lo2});
    Xmm::StoreFirst(out + 64, rest, _mm_xor_si128(y, hi2));
  }
  const auto part = [&]<class V>(V) VSN_AES_TARGET {
    const TRegisterWindows<V> windows{V::Narrow(hi), V::Narrow(lo)};
    V::StoreFirst(out, head, V::Xor(Keystream<V, Rounds>(keys, windows), windows.hi));
  };
  if (head <= 16) {
    part(Xmm{});
  } else if (head <= 32) {
    part(Ymm{});
  } else {
    part(Zmm{});
  }
}

template <int Rounds>
VSN_AES_TARGET void DecryptLines(std::span<const TCfb8Line> lines, const std::uint8_t* initVector,
                                 const std::uint8_t* roundKeys) {
  __m512i keys[Rounds + 1];
  for (int r = 0; r <= Rounds; ++r) keys[r] = Zmm::Broadcast(roundKeys + 16 * r);
  const __m512i iv = Zmm::Broadcast(initVector);
  for (const TCfb8Line& line : lines) {
    if (line.Size != 0) DecryptLine<Rounds>(line, keys, iv);
  }
  SecureZero(keys, sizeof keys);
}

}  // namespace

bool Usable() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    switch (rounds) {
      case 10: DecryptLines<10>(lines, initVector, roundKeys); break;
      case 12: DecryptLines<12>(lines, initVector, roundKeys); break;
      default: DecryptLines<14>(lines, initVector, roundKeys); break;
    }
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
