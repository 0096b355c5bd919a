// VSNrijndael_vaes.cpp - many-line CFB-8 with VAES: each 256-bit register
// holds the CFB-8 registers of two lanes, one per 128-bit half, and one
// instruction runs an AES round on both. Twelve such registers, 24 lanes,
// keep the AES units busy through the latency of each round. Only the
// functions marked with the target attribute use VAES and AVX2.
#include "ciphers/VSNrijndael_vaes.h"

#include <cstddef>
#include <cstdint>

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
  struct State {
    __m256i r[Registers];
  };

  VSN_AES_TARGET Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) {
    for (int r = 0; r <= rounds; ++r) keys_[r] = Broadcast(roundKeys + 16 * r);
    initVector_ = Broadcast(initVector);
  }
  ~Kernel() {
    SecureZero(keys_, sizeof keys_);
    SecureZero(&initVector_, sizeof initVector_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  VSN_AES_INLINE void Clear(State& s) const {
    for (std::size_t j = 0; j < Registers; ++j) {
      s.r[j] = _mm256_setzero_si256();
      __asm__ volatile("" : "+x"(s.r[j]));
    }
  }
  // Lane 2j is the low half of register j, lane 2j + 1 the high half.
  VSN_AES_INLINE void Reset(State& s, std::size_t lane) const {
    __m256i& r = s.r[lane / 2];
    r = lane % 2 == 0 ? _mm256_blend_epi32(r, initVector_, 0x0F) : _mm256_blend_epi32(r, initVector_, 0xF0);
  }

  template <int Rounds>
  VSN_AES_INLINE void Encrypt(const State& s, std::uint8_t* ks) const {
    __m256i x[Registers];
    EncryptRegisters<Rounds>(s, x);
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
      ks[2 * j] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(x[j])));
      ks[2 * j + 1] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(x[j], 1)));
    }
  }

  // One byte of every lane, all of them working. The bytes go through the
  // general registers: XORing them onto the encrypted registers and shifting
  // them in from there, as the AES-NI kernel does, measured 15 % slower here.
  template <int Rounds, bool Decrypt>
  VSN_AES_INLINE void Advance(State& s, const std::uint8_t* const* in, std::uint8_t* const* out,
                              std::size_t at) const {
    std::uint8_t ks[kLanes], c[kLanes];
    Encrypt<Rounds>(s, ks);
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < kLanes; ++l) {
      const std::uint8_t x = in[l][at], y = x ^ ks[l];
      out[l][at] = y;
      c[l] = Decrypt ? x : y;
    }
    Push(s, c);
  }

  VSN_AES_INLINE void Push(State& s, const std::uint8_t* c) const {
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
      const __m256i bytes =
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_cvtsi32_si128(c[2 * j])), _mm_cvtsi32_si128(c[2 * j + 1]), 1);
      s.r[j] = _mm256_alignr_epi8(bytes, s.r[j], 1);
    }
  }

 private:
  template <int Rounds>
  VSN_AES_INLINE void EncryptRegisters(const State& s, __m256i* x) const {
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) x[j] = _mm256_xor_si256(s.r[j], keys_[0]);
    _Pragma("GCC unroll 14") for (int r = 1; r < Rounds; ++r) {
      const __m256i k = keys_[r];
      _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) x[j] = _mm256_aesenc_epi128(x[j], k);
    }
    _Pragma("GCC unroll 32") for (std::size_t j = 0; j < Registers; ++j) {
      x[j] = _mm256_aesenclast_epi128(x[j], keys_[Rounds]);
    }
  }

  static VSN_AES_INLINE __m256i Broadcast(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }

  __m256i keys_[15] = {};
  __m256i initVector_;
};

constexpr std::size_t kRegisters = 12;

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
