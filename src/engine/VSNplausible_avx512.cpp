// VSNplausible_avx512.cpp - the plausibility sums 64 bytes at a time. Two
// two-register byte permutes look every byte up in one 256-entry table (one
// for bytes below 0x80, one for the others) whose entry holds the byte's
// weight in its low four bits and its four flags above them; sums of
// absolute differences add the weights and each flag, 8 bytes to a 64-bit
// sum, so nothing leaves the vector registers until the end and no counter
// can overflow. A case change is the entry of the byte before (a byte
// permute moves them one place on) whose lower-case flag meets an upper-case
// one. The last block is read under a mask. Only the functions marked with
// the target attribute use AVX-512.
#include "engine/VSNplausible_avx512.h"

#include <array>

#include "engine/VSNplausible_classes.h"

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::plausible_avx512 {

#if defined(__x86_64__)

#define VSN_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

namespace {

using namespace plausible_detail;

// The weights run from -5 to +8, so with a bias of 5 they fit four bits.
constexpr int kOwnBias = 5;
// The entry: the weight plus kOwnBias in the low four bits, the class's flags
// (FlagsOf) in the four above.
constexpr unsigned kWeightBits = 0x0F, kControlBit = kFlagControl << 4, kHighBit = kFlagHigh << 4,
                   kUpperBit = kFlagUpper << 4;
static_assert(kFlagUpper == kFlagLower << 1, "a shift by one moves the lower-case flag onto the upper-case one");
static_assert([] {
  for (const int weight : kWeight) {
    if (weight + kOwnBias < 0 || weight + kOwnBias > static_cast<int>(kWeightBits)) return false;
  }
  return true;
}());

alignas(64) constexpr auto kEntries = [] {
  std::array<std::uint8_t, 256> entries{};
  for (unsigned b = 0; b < 256; ++b) {
    const TByteClass c = ClassOf(b);
    entries[b] = static_cast<std::uint8_t>(static_cast<unsigned>(kWeight[c] + kOwnBias) | unsigned{FlagsOf(c)} << 4);
  }
  return entries;
}();

// Byte i of the result is byte i - 1 of the second operand, byte 0 is byte
// 63 of the first.
alignas(64) constexpr auto kOneOn = [] {
  std::array<std::uint8_t, 64> index{};
  index[0] = 63;
  for (unsigned i = 1; i < 64; ++i) index[i] = static_cast<std::uint8_t>(64 + i - 1);
  return index;
}();

struct TAccumulator {
  __m512i Weights, Controls, High, Changes, Before;  // Before: the entries of the block before
};

// Adds the bits of the entries to sum, as 8 sums of 8 bytes.
VSN_VBMI inline void AddBits(__m512i& sum, __m512i entries, unsigned bits) {
  sum = _mm512_add_epi64(sum, _mm512_sad_epu8(_mm512_and_si512(entries, _mm512_set1_epi8(static_cast<char>(bits))),
                                              _mm512_setzero_si512()));
}

VSN_VBMI inline void AddBlock(TAccumulator& sums, const __m512i (&table)[4], __m512i x, __m512i oneOn) {
  const __m512i entries =
      _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_permutex2var_epi8(table[0], x, table[1]),
                             _mm512_permutex2var_epi8(table[2], x, table[3]));
  AddBits(sums.Weights, entries, kWeightBits);
  AddBits(sums.Controls, entries, kControlBit);
  AddBits(sums.High, entries, kHighBit);
  // The lower-case flag of the byte before, moved onto the upper-case one's.
  const __m512i before = _mm512_slli_epi16(_mm512_permutex2var_epi8(sums.Before, oneOn, entries), 1);
  AddBits(sums.Changes, _mm512_and_si512(before, entries), kUpperBit);
  sums.Before = entries;
}

VSN_VBMI inline std::uint64_t Total(__m512i sum) {
  return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(sum));
}

}  // namespace

VSN_VBMI TSums Sum(const unsigned char* bytes, std::size_t size) noexcept {
  __m512i table[4];
  for (int q = 0; q < 4; ++q) table[q] = _mm512_load_si512(kEntries.data() + 64 * q);
  const __m512i oneOn = _mm512_load_si512(kOneOn.data());
  const __m512i zero = _mm512_setzero_si512();
  TAccumulator sums{zero, zero, zero, zero, zero};
  std::size_t at = 0;
  for (; size - at >= 64; at += 64) AddBlock(sums, table, _mm512_loadu_si512(bytes + at), oneOn);
  std::uint64_t padding = 0;  // bytes of the last block beyond the line, read as zero bytes
  if (at < size) {
    const __mmask64 live = _cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(size - at)));
    // A zero byte is a control byte of weight 0 with no case: what the
    // padding adds is taken off below.
    AddBlock(sums, table, _mm512_maskz_loadu_epi8(live, bytes + at), oneOn);
    padding = 64 - (size - at);
  }
  constexpr unsigned kZeroWeight = kWeight[kControl] + kOwnBias;
  static_assert(kEntries[0] == (kControlBit | kZeroWeight));
  return {Total(sums.Weights) - padding * kZeroWeight + static_cast<std::uint64_t>(kBias - kOwnBias) * size,
          Total(sums.Controls) / kControlBit - padding, Total(sums.High) / kHighBit, Total(sums.Changes) / kUpperBit};
}

#else

TSums Sum(const unsigned char*, std::size_t) noexcept { return {0, 0, 0, 0}; }

#endif

}  // namespace vestrane::plausible_avx512
