// VSNplausible_avx512.cpp - the plausibility score 64 bytes at a time with
// AVX-512 VBMI. Every table of the model fits byte permutes: a byte's class and
// its weight are 256-entry lookups (two permutes of two registers and a blend
// on the top bit), the classes of the two bytes before come from the block
// before by a permute across both blocks, the context from those two classes
// (after a continuation byte, from the class before it), and the weight of the
// class in its context from 128 entries a pair of registers, four contexts
// each; sums of absolute differences add the weights. Only the functions marked
// with the target attribute use AVX-512.
#include "engine/VSNplausible_avx512.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/VSNcpu.h"
#include "framework/VSNimmintrin.h"

namespace vestrane::plausible_avx512 {
namespace {

#include "engine/VSNplausible_model.inc"

static_assert(kContextCount <= 32);

// Whether a class is a continuation byte's: the context after it depends on
// the class before it.
constexpr std::array<std::uint8_t, 64> kContinuation = [] {
  std::array<std::uint8_t, 64> continuation{};
  for (unsigned c2 = 0; c2 < kClassCount; ++c2) {
    for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
      if (kContextOf[c2 * kClassCount + c1] != c1) continuation[c1] = 1;
    }
  }
  return continuation;
}();

// The context after a continuation byte that follows a byte of each class,
// or kNone where it is the continuation byte's class.
constexpr std::uint8_t kNone = 0xFF;
constexpr std::array<std::uint8_t, 64> kAfterContinuation = [] {
  std::array<std::uint8_t, 64> after{};
  after.fill(kNone);
  for (unsigned c2 = 0; c2 < kClassCount; ++c2) {
    for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
      if (kContinuation[c1] && kContextOf[c2 * kClassCount + c1] != c1) {
        after[c2] = kContextOf[c2 * kClassCount + c1];
      }
    }
  }
  return after;
}();

// The context these two tables give, which must be the model's.
constexpr bool TablesGiveTheContexts() {
  for (unsigned c2 = 0; c2 < kClassCount; ++c2) {
    for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
      const unsigned context =
          kContinuation[c1] && kAfterContinuation[c2] != kNone ? kAfterContinuation[c2] : c1;
      if (context != kContextOf[c2 * kClassCount + c1]) return false;
    }
  }
  return true;
}
static_assert(TablesGiveTheContexts());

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

bool Usable() noexcept { return Avx512TextPathUsable(); }

VSN_AVX512 std::int64_t Score(const unsigned char* bytes, std::size_t n, unsigned c2, unsigned c1) noexcept {
  const TByteTable classOf(kClassOf.data()), byteWeight(kByteWeight.data());
  const __m512i continuation = Load(kContinuation.data()), afterContinuation = Load(kAfterContinuation.data());
  const __m512i place = Load(kPlaceInBlock.data()), blockOf = Load(kBlockOf.data());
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
    const __m512i after = _mm512_permutexvar_epi8(class2, afterContinuation);
    const __mmask64 ownContext = _mm512_test_epi8_mask(_mm512_permutexvar_epi8(class1, continuation), _mm512_set1_epi8(1)) &
                                 _mm512_cmpneq_epi8_mask(after, _mm512_set1_epi8(static_cast<char>(kNone)));
    const __m512i context = _mm512_mask_mov_epi8(class1, ownContext, after);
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
