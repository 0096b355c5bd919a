// VSNrijndael_ssse3.cpp - bitsliced AES over eight lanes in 128-bit
// registers (VSNrijndael_sliced.inc with one group a register): the byte
// shuffles are PSHUFB. Only the functions marked with the target attribute
// use SSSE3.
#include "ciphers/VSNrijndael_ssse3.h"

#include <cstring>

#include "ciphers/VSNrijndael_slices.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::rijndael_ssse3 {

#if defined(__x86_64__)

namespace {

#define VSN_SLICED_TARGET __attribute__((target("ssse3")))

using Reg = __m128i;

VSN_SLICED_TARGET inline Reg Shuffle(Reg a, Reg control) {
  return _mm_shuffle_epi8(a, control);
}
VSN_SLICED_TARGET inline Reg ShiftDown(Reg a) {
  return _mm_srli_si128(a, 1);
}

VSN_SLICED_TARGET inline void Entering(const std::uint8_t* pushed, Reg* in) {
  std::uint64_t bits;
  std::memcpy(&bits, pushed, 8);
  // Byte b of planes: bit b of the pushed bytes; control + b picks it for
  // byte 15, and every other byte of the control keeps its top bit: 0.
  const Reg planes = _mm_cvtsi64_si128(static_cast<long long>(rijndael_ct::Transpose8(bits)));
  const Reg control =
      _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 0);
  for (int b = 0; b < 8; ++b)
    in[b] = _mm_shuffle_epi8(planes, _mm_add_epi8(control, _mm_set1_epi8(static_cast<char>(b))));
}

VSN_SLICED_TARGET inline Reg Resetting(unsigned lanes) {
  return _mm_set1_epi8(static_cast<char>(lanes & 0xFF));
}

// Unpacking byte 0 of the eight registers into bytes 0 to 7, in order.
VSN_SLICED_TARGET inline void FirstBytes(const Reg* x, std::uint8_t* first) {
  const Reg x01 = _mm_unpacklo_epi8(x[0], x[1]), x23 = _mm_unpacklo_epi8(x[2], x[3]);
  const Reg x45 = _mm_unpacklo_epi8(x[4], x[5]), x67 = _mm_unpacklo_epi8(x[6], x[7]);
  const Reg bits = _mm_unpacklo_epi32(_mm_unpacklo_epi16(x01, x23), _mm_unpacklo_epi16(x45, x67));
  const std::uint64_t bytes = rijndael_ct::Transpose8(static_cast<std::uint64_t>(_mm_cvtsi128_si64(bits)));
  std::memcpy(first, &bytes, 8);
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

}  // namespace vestrane::rijndael_ssse3
