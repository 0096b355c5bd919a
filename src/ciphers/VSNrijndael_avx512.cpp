// VSNrijndael_avx512.cpp - bitsliced AES over 32 lanes in 512-bit registers
// (VSNrijndael_sliced.inc with four groups a register). AVX-512 BW shuffles
// and shifts bytes within each 128-bit group, and its 32 registers hold the
// S-box circuit's values without going through memory. Only the functions
// marked with the target attribute use AVX-512.
#include "ciphers/VSNrijndael_avx512.h"

#include <cstring>

#include "ciphers/VSNrijndael_slices.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNcpu.h"
#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::rijndael_avx512 {

#if defined(__x86_64__)

namespace {

#define VSN_SLICED_TARGET __attribute__((target("avx512f,avx512bw")))

using Reg = __m512i;

VSN_SLICED_TARGET inline Reg Shuffle(Reg a, Reg control) {
  return _mm512_shuffle_epi8(a, control);
}
VSN_SLICED_TARGET inline Reg ShiftDown(Reg a) {
  return _mm512_bsrli_epi128(a, 1);
}

VSN_SLICED_TARGET inline void Entering(const std::uint8_t* pushed, Reg* in) {
  std::uint64_t bits[4];
  std::memcpy(bits, pushed, sizeof bits);
  for (std::uint64_t& b : bits) b = rijndael_ct::Transpose8(b);
  // Byte b of group g of planes: bit b of the pushed bytes of lanes 8g to
  // 8g + 7; control + b picks it for byte 15, and every other byte of the
  // control keeps its top bit: 0.
  const Reg planes = _mm512_set_epi64(0, static_cast<long long>(bits[3]), 0, static_cast<long long>(bits[2]), 0,
                                      static_cast<long long>(bits[1]), 0, static_cast<long long>(bits[0]));
  const Reg control = _mm512_set4_epi32(0x00808080, static_cast<int>(0x80808080), static_cast<int>(0x80808080),
                                        static_cast<int>(0x80808080));
  for (int b = 0; b < 8; ++b) {
    in[b] = _mm512_shuffle_epi8(planes, _mm512_add_epi8(control, _mm512_set1_epi8(static_cast<char>(b))));
  }
}

// Byte g of lanes in every byte of group g.
VSN_SLICED_TARGET inline Reg Resetting(unsigned lanes) {
  const Reg group = _mm512_set_epi32(0x03030303, 0x03030303, 0x03030303, 0x03030303, 0x02020202, 0x02020202, 0x02020202,
                                     0x02020202, 0x01010101, 0x01010101, 0x01010101, 0x01010101, 0, 0, 0, 0);
  return _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int>(lanes)), group);
}

// Unpacking byte 0 of each group of the eight registers into bytes 0 to 7
// of the group, in order.
VSN_SLICED_TARGET inline void FirstBytes(const Reg* x, std::uint8_t* first) {
  const Reg x01 = _mm512_unpacklo_epi8(x[0], x[1]), x23 = _mm512_unpacklo_epi8(x[2], x[3]);
  const Reg x45 = _mm512_unpacklo_epi8(x[4], x[5]), x67 = _mm512_unpacklo_epi8(x[6], x[7]);
  const Reg bits = _mm512_unpacklo_epi32(_mm512_unpacklo_epi16(x01, x23), _mm512_unpacklo_epi16(x45, x67));
  alignas(64) std::uint64_t groups[8];
  _mm512_store_si512(groups, bits);
  const std::uint64_t bytes[4] = {rijndael_ct::Transpose8(groups[0]), rijndael_ct::Transpose8(groups[2]),
                                  rijndael_ct::Transpose8(groups[4]), rijndael_ct::Transpose8(groups[6])};
  std::memcpy(first, bytes, sizeof bytes);
  SecureZero(groups, sizeof groups);
}

#include "ciphers/VSNrijndael_sliced.inc"

}  // namespace

bool Usable() noexcept {
  return HasAvx512BwVl();
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  Kernel kernel(initVector, roundKeys, rounds);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

#else

bool Usable() noexcept {
  return false;
}
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::rijndael_avx512
