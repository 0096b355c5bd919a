// VSNrijndael_ssse3.cpp - bitsliced AES over eight lanes in 128-bit
// registers: register b holds bit b of every byte of the eight lanes' blocks,
// byte j of the register for byte j of the blocks, bit k for lane k. So
// SubBytes is the Boolean circuit on the eight registers, ShiftRows and the
// row rotations of MixColumns are byte shuffles (PSHUFB), a round key is eight
// registers of 00 and FF bytes, and the CFB-8 shift of all lanes is one byte
// shift of each register, the new bytes' bits entering at byte 15. Only the
// functions marked with the target attribute use SSSE3.
#include "ciphers/VSNrijndael_ssse3.h"

#include "ciphers/VSNrijndael_slices.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNcpu.h"
#include "framework/VSNwipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::rijndael_ssse3 {

#if defined(__x86_64__)

namespace {

#define VSN_SSSE3 __attribute__((target("ssse3")))

using rijndael_ct::Transpose8;

// 16 bytes as eight registers: byte j of register b is FF when bit b of
// byte j is set, for every lane.
void Spread(const std::uint8_t* bytes, __m128i* planes) {
  for (int b = 0; b < 8; ++b) {
    alignas(16) std::uint8_t plane[16];
    for (int j = 0; j < 16; ++j) plane[j] = static_cast<std::uint8_t>(0 - ((bytes[j] >> b) & 1));
    planes[b] = _mm_load_si128(reinterpret_cast<const __m128i*>(plane));
    SecureZero(plane, sizeof plane);
  }
}

class Kernel {
 public:
  static constexpr std::size_t kLanes = 8;

  Kernel(const std::uint8_t* initVector, const std::uint8_t* roundKeys, int rounds) : rounds_(rounds) {
    for (int r = 0; r <= rounds; ++r) Spread(roundKeys + 16 * r, keys_[r]);
    Spread(initVector, initVector_);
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

  VSN_SSSE3 void Step(std::uint8_t* first) {
    // Bit b of every pushed byte, lane k at bit k of byte b.
    std::uint64_t pushed = 0;
    for (std::size_t k = 0; k < kLanes; ++k) pushed |= std::uint64_t{pushed_[k]} << (8 * k);
    pushed = Transpose8(pushed);
    const __m128i resetting = _mm_set1_epi8(static_cast<char>(resetting_));
    resetting_ = 0;
    __m128i x[8];
    for (int b = 0; b < 8; ++b) {
      const __m128i in = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>((pushed >> (8 * b)) & 0xFF)), 15);
      const __m128i shifted = _mm_or_si128(_mm_srli_si128(registers_[b], 1), in);
      registers_[b] = _mm_or_si128(_mm_andnot_si128(resetting, shifted), _mm_and_si128(resetting, initVector_[b]));
      x[b] = _mm_xor_si128(registers_[b], keys_[0][b]);
    }
    for (int r = 1; r < rounds_; ++r) {
      rijndael_ct::SubBytes(x);
      ShiftRows(x);
      MixColumns(x);
      for (int b = 0; b < 8; ++b) x[b] = _mm_xor_si128(x[b], keys_[r][b]);
    }
    rijndael_ct::SubBytes(x);
    ShiftRows(x);
    // Byte 0 of the blocks: byte 0 of each register, bit k for lane k.
    std::uint64_t bytes = 0;
    for (int b = 0; b < 8; ++b) {
      const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(x[b], keys_[rounds_][b])));
      bytes |= std::uint64_t{low & 0xFF} << (8 * b);
    }
    bytes = Transpose8(bytes);
    for (std::size_t k = 0; k < kLanes; ++k) first[k] = static_cast<std::uint8_t>(bytes >> (8 * k));
    SecureZero(x, sizeof x);
  }

 private:
  // Byte j = 4c + r is row r of column c. ShiftRows: row r of column c
  // comes from column c + r; Rows1 and Rows2: row r takes row r + 1 or r + 2.
  static VSN_SSSE3 void ShiftRows(__m128i* q) {
    const __m128i order = _mm_setr_epi8(0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11);
    for (int b = 0; b < 8; ++b) q[b] = _mm_shuffle_epi8(q[b], order);
  }
  static VSN_SSSE3 void MixColumns(__m128i* q) {
    const __m128i rows1 = _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
    const __m128i rows2 = _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    __m128i next[8], t[8], doubled[8];
    for (int b = 0; b < 8; ++b) {
      next[b] = _mm_shuffle_epi8(q[b], rows1);
      t[b] = _mm_xor_si128(q[b], next[b]);
    }
    rijndael_ct::XTime(t, doubled);
    for (int b = 0; b < 8; ++b) {
      q[b] = _mm_xor_si128(_mm_xor_si128(doubled[b], next[b]), _mm_shuffle_epi8(t[b], rows2));
    }
  }

  __m128i keys_[15][8];
  __m128i initVector_[8];
  __m128i registers_[8] = {};
  int rounds_;
  unsigned resetting_ = 0;
  std::uint8_t pushed_[kLanes] = {};
};

}  // namespace

bool Usable() noexcept { return HasSsse3(); }

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  Kernel kernel(initVector, roundKeys, rounds);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

#else

bool Usable() noexcept { return false; }
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::rijndael_ssse3
