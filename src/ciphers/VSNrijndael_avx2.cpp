// VSNrijndael_avx2.cpp - bitsliced AES over sixteen lanes in 256-bit
// registers (VSNrijndael_sliced.inc with two groups a register): AVX2
// shuffles and shifts bytes within each 128-bit half, so every shuffle and
// byte shift of a step serves twice the lanes of the SSSE3 kernel. Only the
// functions marked with the target attribute use AVX2.
#include "ciphers/VSNrijndael_avx2.h"

#include <cstring>

#include "ciphers/VSNrijndael_slices.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::rijndael_avx2 {

#if defined(__x86_64__)

namespace {

#define VSN_SLICED_TARGET __attribute__((target("avx2")))

using Reg = __m256i;

VSN_SLICED_TARGET inline Reg Shuffle(Reg a, Reg control) {
  return _mm256_shuffle_epi8(a, control);
}
VSN_SLICED_TARGET inline Reg ShiftDown(Reg a) {
  return _mm256_srli_si256(a, 1);
}

VSN_SLICED_TARGET inline void Entering(const std::uint8_t* pushed, Reg* in) {
  std::uint64_t low, high;
  std::memcpy(&low, pushed, 8);
  std::memcpy(&high, pushed + 8, 8);
  // Bytes b and 8 + b of each half of planes: bit b of the pushed bytes of
  // lanes 0 to 7 and 8 to 15; control + b picks byte b for byte 15 of the low
  // half, 8 + b for the high one, and every other byte of the control keeps
  // its top bit: 0.
  const Reg planes = _mm256_broadcastsi128_si256(_mm_set_epi64x(static_cast<long long>(rijndael_ct::Transpose8(high)),
                                                                static_cast<long long>(rijndael_ct::Transpose8(low))));
  const Reg control =
      _mm256_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 0,
                       -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 8);
  for (int b = 0; b < 8; ++b) {
    in[b] = _mm256_shuffle_epi8(planes, _mm256_add_epi8(control, _mm256_set1_epi8(static_cast<char>(b))));
  }
}

VSN_SLICED_TARGET inline Reg Resetting(unsigned lanes) {
  return _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(lanes & 0xFF)),
                           _mm_set1_epi8(static_cast<char>((lanes >> 8) & 0xFF)));
}

// Unpacking byte 0 of each half of the eight registers into bytes 0 to 7 of
// the half, in order.
VSN_SLICED_TARGET inline void FirstBytes(const Reg* x, std::uint8_t* first) {
  const Reg x01 = _mm256_unpacklo_epi8(x[0], x[1]), x23 = _mm256_unpacklo_epi8(x[2], x[3]);
  const Reg x45 = _mm256_unpacklo_epi8(x[4], x[5]), x67 = _mm256_unpacklo_epi8(x[6], x[7]);
  const Reg bits = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(x01, x23), _mm256_unpacklo_epi16(x45, x67));
  const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(bits)));
  const std::uint64_t high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(bits, 1)));
  const std::uint64_t bytes[2] = {rijndael_ct::Transpose8(low), rijndael_ct::Transpose8(high)};
  std::memcpy(first, bytes, 16);
}

#include "ciphers/VSNrijndael_sliced.inc"

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  Kernel kernel(initVector, roundKeys, rounds);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

#else

void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::rijndael_avx2
