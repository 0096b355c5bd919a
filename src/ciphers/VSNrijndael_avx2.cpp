// VSNrijndael_avx2.cpp - bitsliced AES over sixteen lanes in 256-bit
// registers: each 128-bit half is laid out as the SSSE3 kernel's register
// (VSNrijndael_ssse3.cpp), lanes 0 to 7 in the low half and 8 to 15 in the
// high one. Register b holds bit b of every byte of the blocks, byte j of a
// half for byte j of the blocks, bit k for the half's lane k. AVX2 shuffles
// and shifts bytes within each half, so ShiftRows, the row rotations of
// MixColumns and the CFB-8 shift are those of the SSSE3 kernel, each one
// instruction for twice the lanes. Only the functions marked with the target
// attribute use AVX2.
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

#define VSN_AVX2 __attribute__((target("avx2")))

using rijndael_ct::Transpose8;

// 16 bytes as eight registers: byte j of each half of register b is FF when
// bit b of byte j is set, for every lane.
void Spread(const std::uint8_t* bytes, __m256i* planes) {
  for (int b = 0; b < 8; ++b) {
    std::uint8_t plane[32];
    for (int j = 0; j < 16; ++j) {
      plane[j] = plane[16 + j] = static_cast<std::uint8_t>(0 - ((bytes[j] >> b) & 1));
    }
    std::memcpy(&planes[b], plane, sizeof plane);
    SecureZero(plane, sizeof plane);
  }
}

class Kernel {
 public:
  static constexpr std::size_t kLanes = 16;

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

  VSN_AVX2 void Step(std::uint8_t* first) {
    // Bit b of every pushed byte at byte b (lanes 0 to 7) and byte 8 + b
    // (lanes 8 to 15) of both halves, lane k at bit k % 8.
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, pushed_, 8);
    std::memcpy(&high, pushed_ + 8, 8);
    const __m256i pushed = _mm256_broadcastsi128_si256(
        _mm_set_epi64x(static_cast<long long>(Transpose8(high)), static_cast<long long>(Transpose8(low))));
    // Byte 15 of the low half takes byte b, of the high half byte 8 + b;
    // every other byte of the control has its top bit set and takes 0.
    const __m256i entering =
        _mm256_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 0,
                         -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 8);
    const __m256i resetting = _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(resetting_ & 0xFF)),
                                                _mm_set1_epi8(static_cast<char>(resetting_ >> 8)));
    resetting_ = 0;
    __m256i x[8];
    for (int b = 0; b < 8; ++b) {
      const __m256i in = _mm256_shuffle_epi8(pushed, _mm256_add_epi8(entering, _mm256_set1_epi8(static_cast<char>(b))));
      const __m256i shifted = _mm256_or_si256(_mm256_srli_si256(registers_[b], 1), in);
      registers_[b] =
          _mm256_or_si256(_mm256_andnot_si256(resetting, shifted), _mm256_and_si256(resetting, initVector_[b]));
      x[b] = _mm256_xor_si256(registers_[b], keys_[0][b]);
    }
    for (int r = 1; r < rounds_; ++r) {
      rijndael_ct::SubBytes(x);
      ShiftRows(x);
      MixColumns(x);
      for (int b = 0; b < 8; ++b) x[b] = _mm256_xor_si256(x[b], keys_[r][b]);
    }
    rijndael_ct::SubBytes(x);
    ShiftRows(x);
    // Byte 0 of the blocks: byte 0 of each half of each register, gathered
    // by unpacking so that byte b of each half comes from register b: the
    // eight bits of lanes 0 to 7, and of 8 to 15.
    __m256i last[8];
    for (int b = 0; b < 8; ++b) last[b] = _mm256_xor_si256(x[b], keys_[rounds_][b]);
    const __m256i b01 = _mm256_unpacklo_epi8(last[0], last[1]), b23 = _mm256_unpacklo_epi8(last[2], last[3]);
    const __m256i b45 = _mm256_unpacklo_epi8(last[4], last[5]), b67 = _mm256_unpacklo_epi8(last[6], last[7]);
    const __m256i bits = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(b01, b23), _mm256_unpacklo_epi16(b45, b67));
    const auto lanesLow = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(bits)));
    const auto lanesHigh = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(bits, 1)));
    const std::uint64_t bytesLow = Transpose8(lanesLow), bytesHigh = Transpose8(lanesHigh);
    std::memcpy(first, &bytesLow, 8);
    std::memcpy(first + 8, &bytesHigh, 8);
    SecureZero(x, sizeof x);
    SecureZero(last, sizeof last);
  }

 private:
  // Byte j = 4c + r of a half is row r of column c. ShiftRows: row r of
  // column c comes from column c + r; Rows1 and Rows2: row r takes row r + 1
  // or r + 2.
  static VSN_AVX2 void ShiftRows(__m256i* q) {
    const __m256i order = _mm256_setr_epi8(0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11, 0, 5, 10, 15, 4, 9, 14,
                                           3, 8, 13, 2, 7, 12, 1, 6, 11);
    for (int b = 0; b < 8; ++b) q[b] = _mm256_shuffle_epi8(q[b], order);
  }
  static VSN_AVX2 void MixColumns(__m256i* q) {
    const __m256i rows1 = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6, 7, 4,
                                           9, 10, 11, 8, 13, 14, 15, 12);
    const __m256i rows2 = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5,
                                           10, 11, 8, 9, 14, 15, 12, 13);
    __m256i next[8], t[8], doubled[8];
    for (int b = 0; b < 8; ++b) {
      next[b] = _mm256_shuffle_epi8(q[b], rows1);
      t[b] = _mm256_xor_si256(q[b], next[b]);
    }
    rijndael_ct::XTime(t, doubled);
    for (int b = 0; b < 8; ++b) {
      q[b] = _mm256_xor_si256(_mm256_xor_si256(doubled[b], next[b]), _mm256_shuffle_epi8(t[b], rows2));
    }
  }

  __m256i keys_[15][8];
  __m256i initVector_[8];
  __m256i registers_[8] = {};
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

}  // namespace vestrane::rijndael_avx2
