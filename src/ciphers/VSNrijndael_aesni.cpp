// VSNrijndael_aesni.cpp - many-line CFB-8 with AES-NI: eight independent
// blocks per step keep the pipelined AES units busy. Only Step is compiled for
// AES-NI; the registers are shifted with SSE2, which every x86-64 has, and
// nothing shared with the rest of the program is compiled for AES-NI.
#include "ciphers/VSNrijndael_aesni.h"

#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::aesni {

#if defined(__x86_64__)

namespace {

constexpr std::size_t kLanes = 8;

class Kernel {
 public:
  Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) : rounds_(rounds) {
    for (int r = 0; r <= rounds; ++r) {
      roundKeys_[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * r));
    }
    initVector_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(initVector));
  }
  ~Kernel() {
    SecureZero(roundKeys_, sizeof roundKeys_);
    SecureZero(registers_, sizeof registers_);
  }

  void Reset(std::size_t lane) { registers_[lane] = initVector_; }
  void Push(std::size_t lane, std::uint8_t c) {
    registers_[lane] = _mm_or_si128(_mm_srli_si128(registers_[lane], 1),
                                    _mm_slli_si128(_mm_cvtsi32_si128(c), 15));
  }
  __attribute__((target("aes,sse4.1"))) void Step(std::uint8_t* first) {
    switch (rounds_) {
      case 10: Encrypt<10>(first); break;
      case 12: Encrypt<12>(first); break;
      default: Encrypt<14>(first); break;
    }
  }

 private:
  template <int Rounds>
  __attribute__((target("aes,sse4.1"), always_inline)) void Encrypt(std::uint8_t* first) {
    __m128i x[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) x[l] = _mm_xor_si128(registers_[l], roundKeys_[0]);
    for (int r = 1; r < Rounds; ++r) {
      const __m128i k = roundKeys_[r];
      for (std::size_t l = 0; l < kLanes; ++l) x[l] = _mm_aesenc_si128(x[l], k);
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
      first[l] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_aesenclast_si128(x[l], roundKeys_[Rounds])));
    }
  }

  __m128i roundKeys_[15];
  __m128i initVector_;
  __m128i registers_[kLanes] = {};
  int rounds_;
};

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  Kernel kernel(initVector, roundKeys, rounds);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

#else

void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::aesni
