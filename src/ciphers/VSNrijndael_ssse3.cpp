// VSNrijndael_ssse3.cpp - bitsliced AES over eight lanes in 128-bit
// registers. Register b holds bit b of every byte of the blocks, byte j for
// byte j of the blocks, bit k for lane k. So SubBytes is the Boolean circuit
// on the eight registers, ShiftRows and the row rotations of MixColumns are
// byte shuffles (PSHUFB), a round key is eight registers of 00 and FF bytes,
// and the CFB-8 shift of all lanes is one byte shift of each register, the
// new bytes' bits entering at byte 15. Only the functions marked with the
// target attribute use SSSE3; the helpers they call sit on the chain from one
// step to the next, so they stay in registers.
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

// A 16-byte pattern as a register.
inline void AsRegister(const std::uint8_t (&pattern)[16], Reg& r) {
  std::memcpy(&r, pattern, sizeof r);
}

// 16 bytes as eight registers: byte j of register b is FF when bit b of byte
// j is set, for every lane.
inline void Spread(const std::uint8_t* bytes, Reg* planes) {
  for (int b = 0; b < 8; ++b) {
    std::uint8_t plane[16];
    for (int j = 0; j < 16; ++j) plane[j] = static_cast<std::uint8_t>(0 - ((bytes[j] >> b) & 1));
    AsRegister(plane, planes[b]);
    SecureZero(plane, sizeof plane);
  }
}

class Kernel {
 public:
  static constexpr std::size_t kLanes = 8;

  Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) : rounds_(rounds) {
    for (int r = 0; r <= rounds; ++r) Spread(roundKeys + 16 * r, keys_[r]);
    Spread(initVector, initVector_);
    // Byte j = 4c + r of a group is row r of column c. ShiftRows: row r of
    // column c comes from column c + r; the row rotations of MixColumns:
    // row r takes row r + 1 or r + 2.
    AsRegister({0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11}, shiftRows_);
    AsRegister({1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12}, rows1_);
    AsRegister({2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}, rows2_);
  }
  ~Kernel() {
    SecureZero(keys_, sizeof keys_);
    SecureZero(initVector_, sizeof initVector_);
    SecureZero(registers_, sizeof registers_);
    SecureZero(pushed_, sizeof pushed_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  void Reset(std::size_t lane) { resetting_ |= 1u << lane; }
  void Push(std::size_t lane, std::uint8_t c) { pushed_[lane] = c; }

  VSN_SLICED_TARGET void Step(std::uint8_t* first) {
    Reg x[8];
    Entering(pushed_, x);
    const Reg reset = Resetting(resetting_);
    resetting_ = 0;
    for (int b = 0; b < 8; ++b) {
      const Reg shifted = ShiftDown(registers_[b]) | x[b];
      registers_[b] = (shifted & ~reset) | (initVector_[b] & reset);
      x[b] = registers_[b] ^ keys_[0][b];
    }
    for (int r = 1; r < rounds_; ++r) {
      rijndael_ct::SubBytes(x);
      ShiftRows(x);
      MixColumns(x);
      for (int b = 0; b < 8; ++b) x[b] = x[b] ^ keys_[r][b];
    }
    rijndael_ct::SubBytes(x);
    ShiftRows(x);
    for (int b = 0; b < 8; ++b) x[b] = x[b] ^ keys_[rounds_][b];
    FirstBytes(x, first);
    SecureZero(x, sizeof x);
  }

 private:
  VSN_SLICED_TARGET void ShiftRows(Reg* q) const {
    for (int b = 0; b < 8; ++b) q[b] = Shuffle(q[b], shiftRows_);
  }
  VSN_SLICED_TARGET void MixColumns(Reg* q) const {
    Reg next[8], t[8], doubled[8];
    for (int b = 0; b < 8; ++b) {
      next[b] = Shuffle(q[b], rows1_);
      t[b] = q[b] ^ next[b];
    }
    rijndael_ct::XTime(t, doubled);
    for (int b = 0; b < 8; ++b) q[b] = doubled[b] ^ next[b] ^ Shuffle(t[b], rows2_);
  }

  Reg keys_[15][8];
  Reg initVector_[8];
  Reg registers_[8] = {};
  Reg shiftRows_, rows1_, rows2_;
  int rounds_;
  unsigned resetting_ = 0;
  std::uint8_t pushed_[kLanes] = {};
};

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
