// VSNplausible_avx512.cpp - the plausibility sums 64 bytes at a time: two
// two-register byte permutes look every byte up in a 256-entry table (one
// for bytes below 0x80, one for the others), one sum of absolute differences
// adds the weights, and the flags become bit masks whose population counts
// are the counts; a case change is a lower-case letter's bit shifted onto an
// upper-case letter's. The last block is read under a mask. Only the
// functions marked with the target attribute use AVX-512.
#include "engine/VSNplausible_avx512.h"

#include "engine/VSNplausible_classes.h"

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::plausible_avx512 {

#if defined(__x86_64__)

#define VSN_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2,popcnt")))

namespace {

using namespace plausible_detail;

alignas(64) constexpr auto kWeights = kWeightPlusBias;
alignas(64) constexpr auto kByteFlags = kFlags;

// The table entries of the 64 bytes x.
struct TTable {
  __m512i Quarter[4];
  VSN_VBMI explicit TTable(const std::uint8_t* table) {
    for (int q = 0; q < 4; ++q) Quarter[q] = _mm512_load_si512(table + 64 * q);
  }
  VSN_VBMI __m512i Of(__m512i x, __mmask64 high) const {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(Quarter[0], x, Quarter[1]),
                                  _mm512_permutex2var_epi8(Quarter[2], x, Quarter[3]));
  }
};

VSN_VBMI inline std::uint64_t Count(__mmask64 m) { return static_cast<std::uint64_t>(__builtin_popcountll(_cvtmask64_u64(m))); }

}  // namespace

VSN_VBMI TSums Sum(const unsigned char* bytes, std::size_t size) noexcept {
  const TTable weights(kWeights.data()), flags(kByteFlags.data());
  __m512i sums = _mm512_setzero_si512();
  TSums counts{0, 0, 0, 0};
  std::uint64_t lowerBefore = 0;  // bit 0: the byte before is a lower-case letter
  for (std::size_t at = 0; at < size; at += 64) {
    const std::size_t n = size - at < 64 ? size - at : 64;
    const __mmask64 live = _cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(n)));
    const __m512i x = _mm512_maskz_loadu_epi8(live, bytes + at);
    const __mmask64 high = _mm512_movepi8_mask(x);
    sums = _mm512_add_epi64(sums, _mm512_sad_epu8(_mm512_maskz_mov_epi8(live, weights.Of(x, high)), _mm512_setzero_si512()));
    const __m512i f = flags.Of(x, high);
    counts.Controls += Count(_kand_mask64(live, _mm512_test_epi8_mask(f, _mm512_set1_epi8(kFlagControl))));
    counts.High += Count(_kand_mask64(live, _mm512_test_epi8_mask(f, _mm512_set1_epi8(kFlagHigh))));
    const std::uint64_t lower = _cvtmask64_u64(_kand_mask64(live, _mm512_test_epi8_mask(f, _mm512_set1_epi8(kFlagLower))));
    const std::uint64_t upper = _cvtmask64_u64(_kand_mask64(live, _mm512_test_epi8_mask(f, _mm512_set1_epi8(kFlagUpper))));
    counts.CaseChanges += static_cast<std::uint64_t>(__builtin_popcountll(((lower << 1) | lowerBefore) & upper));
    lowerBefore = lower >> 63;
  }
  counts.WeightsPlusBias = static_cast<std::uint64_t>(_mm512_reduce_add_epi64(sums));
  return counts;
}

#else

TSums Sum(const unsigned char*, std::size_t) noexcept { return {0, 0, 0, 0}; }

#endif

}  // namespace vestrane::plausible_avx512
