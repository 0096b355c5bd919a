// VSNplausible_avx512.cpp - the plausibility score 64 bytes at a time with
// AVX-512 VBMI. Every table of the model fits byte permutes: a byte's class
// and its weight are 256-entry lookups (two permutes of two registers and a
// blend on the top bit), the classes of the two bytes before come from the
// block before by a permute across both blocks, the context from the kinds
// of those two classes, and the weight of the class in its context from 128
// entries a pair of registers, four contexts each; sums of absolute
// differences add the weights. Only the functions marked with the target
// attribute use AVX-512.
#include "engine/VSNplausible_avx512.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/VSNcpu.h"
#include "framework/VSNimmintrin.h"

namespace vestrane::plausible_avx512 {
namespace {

#include "engine/VSNplausible_model.inc"

// The two contexts after a continuation byte follow the classes'.
constexpr unsigned kInSequence = kClassCount, kSequenceEnd = kClassCount + 1;
static_assert(kContextCount == kClassCount + 2 && kContextCount <= 32);

// The kind of a class, from the contexts it leads to: bit 0, a continuation
// byte (its context depends on the class before it); bit 1, after it a
// continuation byte is in a sequence; bit 2, after it one ends a sequence.
constexpr std::array<std::uint8_t, 64> kKind = [] {
  std::array<std::uint8_t, 64> kind{};
  for (unsigned c2 = 0; c2 < kClassCount; ++c2) {
    for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
      const unsigned context = kContextOf[c2 * kClassCount + c1];
      if (context != c1) kind[c1] |= 1;
      if (context == kInSequence) kind[c2] |= 2;
      if (context == kSequenceEnd) kind[c2] |= 4;
    }
  }
  return kind;
}();

// The context the kinds give, which must be the model's.
constexpr bool KindsGiveTheContexts() {
  for (unsigned c2 = 0; c2 < kClassCount; ++c2) {
    for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
      const bool continuation = (kKind[c1] & 1) != 0;
      const unsigned context = continuation && (kKind[c2] & 2)   ? kInSequence
                               : continuation && (kKind[c2] & 4) ? kSequenceEnd
                                                                 : c1;
      if (context != kContextOf[c2 * kClassCount + c1]) return false;
    }
  }
  return true;
}
static_assert(KindsGiveTheContexts());

constexpr bool ByteWeightsAreNotNegative() {
  for (const std::int8_t w : kByteWeight) {
    if (w < 0) return false;
  }
  return true;
}
static_assert(ByteWeightsAreNotNegative(), "the sums of absolute differences add them as they stand");

constexpr bool PairWeightsAreNotPositive() {
  for (const std::int8_t w : kPairWeight) {
    if (w > 0) return false;
  }
  return true;
}
static_assert(PairWeightsAreNotPositive(), "the sums of absolute differences add their negations");

#if defined(__x86_64__)

// The weights of the classes in four contexts each: block k holds contexts 4k
// to 4k + 3, entry (context % 4) * 32 + class.
constexpr unsigned kBlocks = (kContextCount + 3) / 4;
static_assert(kClassCount <= 32);
constexpr std::array<std::array<std::int8_t, 128>, kBlocks> kPairBlocks = [] {
  std::array<std::array<std::int8_t, 128>, kBlocks> blocks{};
  for (unsigned context = 0; context < kContextCount; ++context) {
    for (unsigned c = 0; c < kClassCount; ++c) {
      blocks[context / 4][(context % 4) * 32 + c] = kPairWeight[context * kClassCount + c];
    }
  }
  return blocks;
}();

// Per context: its place in its block, and its block.
constexpr std::array<std::uint8_t, 64> kPlaceInBlock = [] {
  std::array<std::uint8_t, 64> place{};
  for (unsigned context = 0; context < 64; ++context) place[context] = static_cast<std::uint8_t>((context % 4) * 32);
  return place;
}();
constexpr std::array<std::uint8_t, 64> kBlockOf = [] {
  std::array<std::uint8_t, 64> block{};
  for (unsigned context = 0; context < 64; ++context) block[context] = static_cast<std::uint8_t>(context / 4);
  return block;
}();

// For lane i, the byte 63 + i (or 62 + i) of two blocks one after the other:
// the byte before lane i (or the one before that).
constexpr std::array<std::uint8_t, 64> Shifted(unsigned back) {
  std::array<std::uint8_t, 64> index{};
  for (unsigned i = 0; i < 64; ++i) index[i] = static_cast<std::uint8_t>(64 - back + i);
  return index;
}
constexpr std::array<std::uint8_t, 64> kBack1 = Shifted(1), kBack2 = Shifted(2);

#define VSN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

VSN_AVX512 inline __m512i Load(const void* table) { return _mm512_loadu_si512(table); }

// A 256-entry byte table in four registers, looked up by every byte.
struct TByteTable {
  __m512i Low0, Low1, High0, High1;
  VSN_AVX512 explicit TByteTable(const void* table)
      : Low0(Load(table)),
        Low1(Load(static_cast<const char*>(table) + 64)),
        High0(Load(static_cast<const char*>(table) + 128)),
        High1(Load(static_cast<const char*>(table) + 192)) {}
  VSN_AVX512 __m512i operator()(__m512i bytes, __mmask64 high) const {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(Low0, bytes, Low1),
                                  _mm512_permutex2var_epi8(High0, bytes, High1));
  }
};

#endif

}  // namespace

#if defined(__x86_64__)

bool Usable() noexcept {
  static const bool present = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return present && UsableCpuFeatures().Avx512;
}

VSN_AVX512 std::int64_t Score(const unsigned char* bytes, std::size_t n, unsigned c2, unsigned c1) noexcept {
  const TByteTable classOf(kClassOf.data()), byteWeight(kByteWeight.data());
  const __m512i kind = Load(kKind.data()), place = Load(kPlaceInBlock.data()), blockOf = Load(kBlockOf.data());
  const __m512i back1 = Load(kBack1.data()), back2 = Load(kBack2.data());
  __m512i pairs[2 * kBlocks];
  for (unsigned k = 0; k < kBlocks; ++k) {
    pairs[2 * k] = Load(kPairBlocks[k].data());
    pairs[2 * k + 1] = Load(kPairBlocks[k].data() + 64);
  }
  const __m512i zero = _mm512_setzero_si512();
  // The classes of the block before: the two bytes before the first.
  __m512i before = _mm512_mask_blend_epi8(__mmask64{1} << 63, _mm512_set1_epi8(static_cast<char>(c2)),
                                          _mm512_set1_epi8(static_cast<char>(c1)));
  __m512i sumBytes = zero, sumPairs = zero;
  for (std::size_t at = 0; at < n; at += 64) {
    const std::size_t left = n - at;
    const __mmask64 valid = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __m512i x = _mm512_maskz_loadu_epi8(valid, bytes + at);
    const __mmask64 high = _mm512_movepi8_mask(x);
    const __m512i classes = classOf(x, high);
    const __m512i class1 = _mm512_permutex2var_epi8(before, back1, classes);
    const __m512i class2 = _mm512_permutex2var_epi8(before, back2, classes);
    const __m512i kind1 = _mm512_permutexvar_epi8(class1, kind), kind2 = _mm512_permutexvar_epi8(class2, kind);
    const __mmask64 continuation = _mm512_test_epi8_mask(kind1, _mm512_set1_epi8(1));
    const __mmask64 inSequence = continuation & _mm512_test_epi8_mask(kind2, _mm512_set1_epi8(2));
    const __mmask64 sequenceEnd = continuation & ~inSequence & _mm512_test_epi8_mask(kind2, _mm512_set1_epi8(4));
    __m512i context = _mm512_mask_mov_epi8(class1, inSequence, _mm512_set1_epi8(static_cast<char>(kInSequence)));
    context = _mm512_mask_mov_epi8(context, sequenceEnd, _mm512_set1_epi8(static_cast<char>(kSequenceEnd)));
    const __m512i index = _mm512_or_si512(_mm512_permutexvar_epi8(context, place), classes);
    const __m512i block = _mm512_permutexvar_epi8(context, blockOf);
    __m512i pair = _mm512_permutex2var_epi8(pairs[0], index, pairs[1]);
    for (unsigned k = 1; k < kBlocks; ++k) {
      pair = _mm512_mask_mov_epi8(pair, _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(static_cast<char>(k))),
                                  _mm512_permutex2var_epi8(pairs[2 * k], index, pairs[2 * k + 1]));
    }
    // The pair weights are never positive: their negations add as bytes.
    sumBytes = _mm512_add_epi64(sumBytes, _mm512_sad_epu8(_mm512_maskz_mov_epi8(valid, byteWeight(x, high)), zero));
    sumPairs = _mm512_add_epi64(sumPairs, _mm512_sad_epu8(_mm512_maskz_sub_epi8(valid, zero, pair), zero));
    before = classes;
  }
  return static_cast<std::int64_t>(_mm512_reduce_add_epi64(sumBytes)) -
         static_cast<std::int64_t>(_mm512_reduce_add_epi64(sumPairs));
}

#else

bool Usable() noexcept { return false; }

std::int64_t Score(const unsigned char*, std::size_t, unsigned, unsigned) noexcept { return 0; }

#endif

}  // namespace vestrane::plausible_avx512
