// VSNplausible_avx2.cpp - the plausibility sums 32 bytes at a time. Every
// byte gets its class (VSNplausible_classes.h) from sixteen 16-entry lookups
// by its low nibble, of which its high nibble picks one; the class gives the
// byte's weight and flags by two more lookups. One sum of absolute
// differences adds the weights; the flags are added up byte by byte and
// summed every 255 blocks, before a byte counter could overflow.
// A case change is a lower-case flag moved one byte on, carried across
// blocks, meeting an upper-case one. The last block is read from a copy
// padded with zeros, which count for nothing. Only the functions marked with
// the target attribute use AVX2.
#include "engine/VSNplausible_avx2.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::plausible_avx2 {

#if defined(__x86_64__)

#define VSN_AVX2 __attribute__((target("avx2")))

namespace {

using namespace plausible_detail;

// The classes of the bytes 16 n to 16 n + 15, for n = 0 to 15.
alignas(16) constexpr auto kClasses = [] {
  std::array<std::array<std::uint8_t, 16>, 16> classes{};
  for (unsigned b = 0; b < 256; ++b) classes[b / 16][b % 16] = ClassOf(b);
  return classes;
}();

// By class: weight plus bias, and flags.
alignas(16) constexpr auto kClassWeights = [] {
  std::array<std::uint8_t, 16> weights{};
  for (std::size_t c = 0; c < kWeight.size(); ++c) weights[c] = WeightPlusBiasOf(static_cast<TByteClass>(c));
  return weights;
}();
alignas(16) constexpr auto kClassFlags = [] {
  std::array<std::uint8_t, 16> flags{};
  for (std::size_t c = 0; c < kWeight.size(); ++c) flags[c] = FlagsOf(static_cast<TByteClass>(c));
  return flags;
}();

VSN_AVX2 inline __m256i Broadcast16(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The class of each of the 32 bytes x: the sixteen tables looked up by the
// low nibble, then the one of the high nibble chosen bit by bit (each bit
// moved to bit 7 for the blends).
VSN_AVX2 inline __m256i ClassesOf(__m256i x) {
  const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
  __m256i t[16];
  for (std::size_t n = 0; n < 16; ++n) t[n] = _mm256_shuffle_epi8(Broadcast16(kClasses[n].data()), low);
  for (int bit = 4, count = 16; bit < 8; ++bit, count /= 2) {
    const __m256i select = _mm256_slli_epi16(x, 7 - bit);
    for (int n = 0; n < count / 2; ++n) t[n] = _mm256_blendv_epi8(t[2 * n], t[2 * n + 1], select);
  }
  return t[0];
}

// Byte counters of up to 255 blocks, added into 64-bit sums.
struct TCounter {
  __m256i Bytes, Sums;
  VSN_AVX2 void Add(__m256i ones) { Bytes = _mm256_add_epi8(Bytes, ones); }
  VSN_AVX2 void Flush() {
    Sums = _mm256_add_epi64(Sums, _mm256_sad_epu8(Bytes, _mm256_setzero_si256()));
    Bytes = _mm256_setzero_si256();
  }
};

VSN_AVX2 inline std::uint64_t SumOf(__m256i sums) {
  const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(both)) + static_cast<std::uint64_t>(_mm_extract_epi64(both, 1));
}

// The sums so far, and what the next block needs of the one before.
struct TState {
  __m256i Weights;  // 64-bit sums
  TCounter Controls, High, Changes;
  __m256i LowerBefore;  // byte 31: the byte before the block is a lower-case letter
  int Counted;          // blocks in the byte counters

  VSN_AVX2 void Flush() {
    Controls.Flush();
    High.Flush();
    Changes.Flush();
    Counted = 0;
  }
  // Adds the bytes x where live is 0xFF.
  VSN_AVX2 void Add(__m256i x, __m256i live) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i classes = ClassesOf(x);
    const __m256i w = _mm256_and_si256(live, _mm256_shuffle_epi8(Broadcast16(kClassWeights.data()), classes));
    const __m256i f = _mm256_and_si256(live, _mm256_shuffle_epi8(Broadcast16(kClassFlags.data()), classes));
    Weights = _mm256_add_epi64(Weights, _mm256_sad_epu8(w, _mm256_setzero_si256()));
    Controls.Add(_mm256_and_si256(f, one));
    High.Add(_mm256_and_si256(_mm256_srli_epi16(f, 1), one));
    const __m256i lower = _mm256_and_si256(_mm256_srli_epi16(f, 2), one);
    const __m256i upper = _mm256_and_si256(_mm256_srli_epi16(f, 3), one);
    // The lower-case flags one byte on: byte 31 of the block before first.
    const __m256i before = _mm256_alignr_epi8(lower, _mm256_permute2x128_si256(LowerBefore, lower, 0x21), 15);
    Changes.Add(_mm256_and_si256(before, upper));
    LowerBefore = lower;
    if (++Counted == 255) Flush();
  }
};

}  // namespace

VSN_AVX2 TSums Sum(const unsigned char* bytes, std::size_t size) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  TState state{zero, {zero, zero}, {zero, zero}, {zero, zero}, zero, 0};
  std::size_t at = 0;
  for (; size - at >= 32; at += 32) {
    state.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), _mm256_set1_epi8(-1));
  }
  if (at < size) {
    const std::size_t n = size - at;
    alignas(32) unsigned char tail[32] = {};
    std::memcpy(tail, bytes + at, n);
    const __m256i live =
        _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(n)),
                          _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                           22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
    state.Add(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), live);
  }
  state.Flush();
  return {SumOf(state.Weights), SumOf(state.Controls.Sums), SumOf(state.High.Sums), SumOf(state.Changes.Sums)};
}

#else

TSums Sum(const unsigned char*, std::size_t) noexcept {
  return {0, 0, 0, 0};
}

#endif

}  // namespace vestrane::plausible_avx2
