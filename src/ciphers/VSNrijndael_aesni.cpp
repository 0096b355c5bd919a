// VSNrijndael_aesni.cpp - AES with AES-NI. The many-line kernel encrypts
// twelve independent blocks per step, enough to keep the pipelined AES unit
// busy through the latency of each round; it decrypts by the windows of
// VSNrijndael_windows.inc. Only the functions marked with the
// target attribute use AES-NI, so nothing shared with the rest of the program
// is compiled for it.
#include "ciphers/VSNrijndael_aesni.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::aesni {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("aes,sse4.1")))
#define VSN_AES_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

#include "ciphers/VSNrijndael_bytelanes.inc"
#include "ciphers/VSNrijndael_short.inc"
#include "ciphers/VSNrijndael_windows.inc"

VSN_AES_INLINE __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <std::size_t Lanes>
class Kernel {
 public:
  static constexpr std::size_t kLanes = Lanes;
  struct State {
    __m128i r[Lanes];
  };

  VSN_AES_TARGET Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) {
    for (int r = 0; r <= rounds; ++r) keys_[r] = Load128(roundKeys + 16 * r);
    initVector_ = Load128(initVector);
  }
  ~Kernel() {
    SecureZero(keys_, sizeof keys_);
    SecureZero(&initVector_, sizeof initVector_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  VSN_AES_INLINE void Clear(State& s) const {
    for (std::size_t l = 0; l < Lanes; ++l) {
      s.r[l] = _mm_setzero_si128();
      __asm__ volatile("" : "+x"(s.r[l]));
    }
  }
  VSN_AES_INLINE void Reset(State& s, std::size_t lane) const { s.r[lane] = initVector_; }

  template <int Rounds>
  VSN_AES_INLINE void Encrypt(const State& s, std::uint8_t* ks) const {
    __m128i x[Lanes];
    EncryptRegisters<Rounds>(s, x);
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) {
      ks[l] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(x[l]));
    }
  }

  // One byte of every lane, all of them working, without leaving the vector
  // registers: the byte is XORed onto the encrypted register and shifted in
  // from there.
  template <int Rounds, bool Decrypt>
  VSN_AES_INLINE void Advance(State& s, const std::uint8_t* const* in, std::uint8_t* const* out,
                              std::size_t at) const {
    __m128i x[Lanes];
    EncryptRegisters<Rounds>(s, x);
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) {
      const __m128i c = _mm_cvtsi32_si128(in[l][at]);
      const __m128i y = _mm_xor_si128(x[l], c);
      out[l][at] = static_cast<std::uint8_t>(_mm_extract_epi8(y, 0));
      s.r[l] = _mm_alignr_epi8(Decrypt ? c : y, s.r[l], 1);
    }
  }

  VSN_AES_INLINE void Push(State& s, const std::uint8_t* c) const {
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) {
      s.r[l] = _mm_alignr_epi8(_mm_cvtsi32_si128(c[l]), s.r[l], 1);
    }
  }

 private:
  template <int Rounds>
  VSN_AES_INLINE void EncryptRegisters(const State& s, __m128i* x) const {
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) x[l] = _mm_xor_si128(s.r[l], keys_[0]);
    _Pragma("GCC unroll 14") for (int r = 1; r < Rounds; ++r) {
      const __m128i k = keys_[r];
      _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) x[l] = _mm_aesenc_si128(x[l], k);
    }
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) x[l] = _mm_aesenclast_si128(x[l], keys_[Rounds]);
  }

  __m128i keys_[15] = {};
  __m128i initVector_;
};

constexpr std::size_t kLanes = 12;

}  // namespace

VSN_AES_TARGET std::uint32_t SubWord(std::uint32_t w) {
  // With four equal columns ShiftRows changes nothing, so the last round
  // under a zero key is SubBytes alone.
  const __m128i x = _mm_aesenclast_si128(_mm_set1_epi32(static_cast<int>(w)), _mm_setzero_si128());
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

VSN_AES_TARGET void InvMixColumns(std::uint8_t* roundKey) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(roundKey), _mm_aesimc_si128(Load128(roundKey)));
}

VSN_AES_TARGET void EncryptBlock(const std::uint8_t* roundKeys, int rounds, const std::uint8_t* in,
                                 std::uint8_t* out) {
  __m128i x = _mm_xor_si128(Load128(in), Load128(roundKeys));
  for (int r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, Load128(roundKeys + 16 * r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenclast_si128(x, Load128(roundKeys + 16 * rounds)));
}

VSN_AES_TARGET void DecryptBlock(const std::uint8_t* inverseRoundKeys, int rounds, const std::uint8_t* in,
                                 std::uint8_t* out) {
  __m128i x = _mm_xor_si128(Load128(in), Load128(inverseRoundKeys + 16 * rounds));
  for (int r = rounds - 1; r > 0; --r) x = _mm_aesdec_si128(x, Load128(inverseRoundKeys + 16 * r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(x, Load128(inverseRoundKeys)));
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    DecryptByChunks<TXmm, TShiftedChunks<TXmm>>(lines, initVector, roundKeys, rounds);
    return;
  }
  const Kernel<kLanes> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, false, rounds, kernel);
}

#else

std::uint32_t SubWord(std::uint32_t) { return 0; }
void InvMixColumns(std::uint8_t*) {}
void EncryptBlock(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*) {}
void DecryptBlock(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*) {}
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::aesni
