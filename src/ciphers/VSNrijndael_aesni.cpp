// VSNrijndael_aesni.cpp - AES with AES-NI. The many-line kernel encrypts
// fourteen independent blocks per step, enough to keep the pipelined AES
// unit busy through the latency of each round. Only the functions marked with the
// target attribute use AES-NI, so nothing shared with the rest of the program
// is compiled for it.
#include "ciphers/VSNrijndael_aesni.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>

#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::aesni {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("aes,sse4.1")))
#define VSN_AES_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

#include "ciphers/VSNrijndael_lanes.inc"

VSN_AES_INLINE __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <std::size_t Lanes>
class Kernel {
 public:
  static constexpr std::size_t kLanes = Lanes;

  VSN_AES_TARGET Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) {
    for (int r = 0; r <= rounds; ++r) keys_[r] = Load128(roundKeys + 16 * r);
    std::memcpy(initVector_, initVector, sizeof initVector_);
  }
  ~Kernel() {
    SecureZero(keys_, sizeof keys_);
    SecureZero(initVector_, sizeof initVector_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  const std::uint8_t* InitVector() const { return initVector_; }
  static VSN_AES_INLINE void Put(std::uint8_t (*slots)[16], std::size_t lane, __m128i x) { Store(slots[lane], x); }

  template <int Rounds, bool Decrypt>
  VSN_AES_INLINE void Step(std::uint8_t (*r)[16], std::uint8_t (*v)[16], std::uint8_t (*ks)[16]) const {
    // The round keys are read from memory at every step: held in registers
    // across steps, as the compiler would otherwise hold them, they push the
    // blocks being encrypted out to the stack.
    const __m128i* keys = keys_;
    __asm__("" : "+r"(keys));
    __m128i x[Lanes];
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) {
      x[l] = _mm_xor_si128(Load(r[l]), keys[0]);
    }
    _Pragma("GCC unroll 14") for (int round = 1; round < Rounds; ++round) {
      _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) x[l] = _mm_aesenc_si128(x[l], keys[round]);
    }
    _Pragma("GCC unroll 32") for (std::size_t l = 0; l < Lanes; ++l) {
      x[l] = _mm_aesenclast_si128(x[l], keys[Rounds]);
      // Decrypting, the ciphertext byte shifted in is known before the
      // block is encrypted, but taking it here leaves the loads of a fresh
      // chunk the time of the rounds.
      const __m128i chunk = Load(v[l]);
      if (Decrypt) {
        Store(ks[l], _mm_alignr_epi8(x[l], Load(ks[l]), 1));
        Store(r[l], _mm_alignr_epi8(chunk, Load(r[l]), 1));
      } else {
        Store(r[l], _mm_alignr_epi8(_mm_xor_si128(x[l], chunk), Load(r[l]), 1));
      }
      Store(v[l], _mm_srli_si128(chunk, 1));
    }
  }

 private:
  static VSN_AES_INLINE __m128i Load(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static VSN_AES_INLINE void Store(std::uint8_t* p, __m128i x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x); }

  __m128i keys_[15] = {};
  alignas(16) std::uint8_t initVector_[16];
};

constexpr std::size_t kLanes = 14;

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
  const Kernel<kLanes> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, decrypt, rounds, kernel);
}

#else

std::uint32_t SubWord(std::uint32_t) { return 0; }
void InvMixColumns(std::uint8_t*) {}
void EncryptBlock(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*) {}
void DecryptBlock(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*) {}
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::aesni
